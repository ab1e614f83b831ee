import type { StepDefinition, StepProps } from './types';

/** Step 6 body ("Done"). */
export function DoneStep(_props: StepProps) {
  return null;
}

export const doneStep: StepDefinition = {
  name: 'Done',
  subtitle: "You're all set!",
  hasBack: false,
  primaryLabel: null,
  Body: DoneStep,
};
