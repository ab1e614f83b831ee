// The primary actions of steps 2 to 4: each runs through `runWithStatus` with its
// status text, moves the wizard on when every command succeeded, and completes with its result text.
// A failing command ends the action at that point; the step does not change.

import { api } from './api';
import { isSelected } from './constants';
import type { BrimorSettings } from './types';

export interface PrimaryAction {
  /** The info text shown while the action runs. */
  text: string;
  /** The action itself; completes with the success text. */
  run: () => Promise<string>;
}

export const PRIMARY_ACTION_TEXTS = {
  2: { running: 'Saving companion selections...', done: 'Companion selections saved.' },
  3: { running: 'Saving Zelvane configuration...', done: 'Zelvane MCP configuration saved.' },
  4: { running: 'Saving companion configuration...', done: 'Companion MCP configuration saved.' },
} as const;

/**
 * The command-running primary action of a step, or null for steps whose primary action only moves
 * forward (0, 1 and 5) or that have none (6).
 */
export function primaryAction(
  step: number,
  settings: BrimorSettings,
  setStep: (step: number) => void,
): PrimaryAction | null {
  switch (step) {
    case 2:
      return {
        text: PRIMARY_ACTION_TEXTS[2].running,
        run: async () => {
          await api.saveSelections(settings);
          setStep(3);
          return PRIMARY_ACTION_TEXTS[2].done;
        },
      };
    case 3:
      return {
        text: PRIMARY_ACTION_TEXTS[3].running,
        run: async () => {
          // The full managed set, not `save_zelvane_config`.
          await api.saveCompanionConfig();
          setStep(4);
          return PRIMARY_ACTION_TEXTS[3].done;
        },
      };
    case 4:
      return {
        text: PRIMARY_ACTION_TEXTS[4].running,
        run: async () => {
          if (isSelected(settings, 'foundry')) {
            const installed = await api.checkFoundryInstalled();
            if (installed !== true) {
              await api.installDependencies(false);
              // The version it answers is not copied into the settings here.
              await api.installFoundryMcp();
            }
          }
          await api.saveCompanionConfig();
          setStep(5);
          return PRIMARY_ACTION_TEXTS[4].done;
        },
      };
    default:
      return null;
  }
}
