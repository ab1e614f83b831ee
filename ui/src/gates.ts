// The gates of the primary action, one per step.

import { hasOptionalCompanions, isSelected, optionalCompanionIds } from './constants';
import type { BrimorSettings, ClaudeDesktopStatus, CompanionReadiness, VerifyReport } from './types';

export const GATE_MESSAGES = {
  1: 'Claude Desktop must be installed before continuing.',
  3: 'Connect your Zelvane account before continuing.',
  4: 'Complete setup for each selected companion before continuing.',
  5: 'Run verification and ensure all checks pass before finishing.',
} as const;

export interface GateState {
  claudeStatus: ClaudeDesktopStatus | null;
  zelvaneConnected: boolean | null;
  settings: BrimorSettings;
  readiness: CompanionReadiness;
  verifyReport: VerifyReport | null;
}

/** True when every selected optional companion has readiness exactly true (or none is selected). */
export function companionsReady(settings: BrimorSettings, readiness: CompanionReadiness): boolean {
  if (!hasOptionalCompanions(settings)) return true;
  return optionalCompanionIds.every((id) => !isSelected(settings, id) || readiness[id] === true);
}

/** The message of the step's gate when it fails, or null when it passes. */
export function gateFailure(step: number, state: GateState): string | null {
  switch (step) {
    case 1:
      return state.claudeStatus?.installed === true ? null : GATE_MESSAGES[1];
    case 3:
      return state.zelvaneConnected === true ? null : GATE_MESSAGES[3];
    case 4:
      return companionsReady(state.settings, state.readiness) ? null : GATE_MESSAGES[4];
    case 5:
      return state.verifyReport?.all_passed === true ? null : GATE_MESSAGES[5];
    default:
      return null;
  }
}
