import { api } from '../api';
import { Card } from '../components';
import { hasOptionalCompanions, isSelected, optionalCompanionIds } from '../constants';
import type { BrimorSettings, CompanionReadiness } from '../types';
import { CompanionSetupPanel } from './CompanionSetupPanel';
import type { StepDefinition, StepProps } from './types';

export const COMPANIONS_GATE_TEXT = 'Complete setup for each selected companion before continuing.';

/** True when every selected optional companion has readiness exactly true (or none is selected). */
export function companionsReady(settings: BrimorSettings, readiness: CompanionReadiness): boolean {
  if (!hasOptionalCompanions(settings)) return true;
  return optionalCompanionIds.every((id) => !isSelected(settings, id) || readiness[id] === true);
}

/** Step 4 body ("Companion setup"). */
export function CompanionSetupStep({ settings, setSettings, busy, runWithStatus, setReadiness, showError }: StepProps) {
  return (
    <Card>
      <h2>Companion setup</h2>
      {hasOptionalCompanions(settings) ? (
        <CompanionSetupPanel
          settings={settings}
          setSettings={setSettings}
          busy={busy}
          runWithStatus={runWithStatus}
          onReadyChange={setReadiness}
          showError={showError}
        />
      ) : (
        <p className="muted">No optional companions selected. Continue to verify Zelvane only.</p>
      )}
    </Card>
  );
}

export const companionSetupStep: StepDefinition = {
  name: 'Companion setup',
  subtitle: 'Step 4 · Set up companions',
  hasBack: true,
  primaryLabel: 'Save & Continue',
  gate: ({ settings, readiness }) => (companionsReady(settings, readiness) ? null : COMPANIONS_GATE_TEXT),
  action: {
    text: 'Saving companion configuration...',
    run: async ({ settings }) => {
      if (isSelected(settings, 'foundry')) {
        const installed = await api.checkFoundryInstalled();
        if (installed !== true) {
          await api.installDependencies(false);
          // The version it answers is not copied into the settings here.
          await api.installFoundryMcp();
        }
      }
      await api.saveCompanionConfig();
      return 'Companion MCP configuration saved.';
    },
  },
  Body: CompanionSetupStep,
};
