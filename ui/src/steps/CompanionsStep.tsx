import { api } from '../api';
import type { StepDefinition, StepProps } from './types';

/** Step 2 body ("Companions"). */
export function CompanionsStep(_props: StepProps) {
  return null;
}

export const companionsStep: StepDefinition = {
  name: 'Companions',
  subtitle: 'Step 2 · Choose companion MCPs',
  hasBack: true,
  primaryLabel: 'Continue',
  action: {
    text: 'Saving companion selections...',
    // Saves the whole record, also when nothing changed.
    run: async ({ settings }) => {
      await api.saveSelections(settings);
      return 'Companion selections saved.';
    },
  },
  Body: CompanionsStep,
};
