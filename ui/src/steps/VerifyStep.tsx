import type { StepDefinition, StepProps } from './types';

export const VERIFY_GATE_TEXT = 'Run verification and ensure all checks pass before finishing.';

/** Step 5 body ("Verify"). */
export function VerifyStep(_props: StepProps) {
  return null;
}

export const verifyStep: StepDefinition = {
  name: 'Verify',
  subtitle: 'Step 5 · Verify setup',
  hasBack: true,
  primaryLabel: 'Finish',
  // A failed non-blocking check does not stop it: `all_passed` counts only blocking checks.
  gate: ({ verifyReport }) => (verifyReport?.all_passed === true ? null : VERIFY_GATE_TEXT),
  Body: VerifyStep,
};
