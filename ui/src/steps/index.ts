// The wizard's steps, in order. `WizardApp` shows the entry at the current index.

import { claudeDesktopStep } from './ClaudeDesktopStep';
import { companionSetupStep } from './CompanionSetupStep';
import { companionsStep } from './CompanionsStep';
import { doneStep } from './DoneStep';
import type { StepDefinition } from './types';
import { verifyStep } from './VerifyStep';
import { welcomeStep } from './WelcomeStep';
import { zelvaneStep } from './ZelvaneStep';

export const steps: readonly StepDefinition[] = [
  welcomeStep,
  claudeDesktopStep,
  companionsStep,
  zelvaneStep,
  companionSetupStep,
  verifyStep,
  doneStep,
];

/** The step names; the step count is their number. */
export const stepNames: readonly string[] = steps.map((s) => s.name);

export const STEP_COUNT = steps.length;

/** The step companion management returns to. */
export const COMPANIONS_STEP = steps.indexOf(companionsStep);

export type { StepAction, StepDefinition, StepProps, WizardState } from './types';
