// What a wizard step is: its frame (subtitle, Back, primary label), its gate, its primary action
// and its body. The list of steps is in ./index.ts; each step file exports its own entry.

import type { ComponentType } from 'react';
import type { RunWithStatus } from '../status';
import type {
  BrimorSettings,
  ClaudeDesktopStatus,
  CompanionReadiness,
  VerifyReport,
} from '../types';

/** What the gates and primary actions read. */
export interface WizardState {
  claudeStatus: ClaudeDesktopStatus | null;
  zelvaneConnected: boolean | null;
  settings: BrimorSettings;
  readiness: CompanionReadiness;
  verifyReport: VerifyReport | null;
}

/** The props every step body gets from `WizardApp`. */
export interface StepProps {
  busy: boolean;
  runWithStatus: RunWithStatus;
  settings: BrimorSettings;
  /** Replaces the page's settings record with the one given. */
  setSettings: (next: BrimorSettings) => void;
  claudeStatus: ClaudeDesktopStatus | null;
  /** Opens Claude Desktop's download page (no banner, failures not shown). */
  onDownloadClaude: () => void;
  /** Looks for Claude Desktop again (no banner, failures not shown). */
  onCheckClaude: () => void;
  zelvaneConnected: boolean | null;
  setZelvaneConnected: (connected: boolean) => void;
  /** Replaces the readiness map with the one given. */
  setReadiness: (readiness: CompanionReadiness) => void;
  verifyReport: VerifyReport | null;
  setVerifyReport: (report: VerifyReport) => void;
  copiedPromptId: string | null;
  /** Copies a sample prompt to the clipboard and marks it copied for a moment. */
  onCopyPrompt: (id: string, text: string) => void;
  /** Goes to the companion choice with the banner cleared. */
  onManageCompanions: () => void;
  /** Shows a failure in the error banner, for work that runs outside `runWithStatus`. */
  showError: (message: string) => void;
}

/** A primary action that runs commands: its info text and the work, which completes with the result text. */
export interface StepAction {
  text: string;
  /** On success the wizard moves one step forward; a failure leaves the step where it was. */
  run: (state: WizardState) => Promise<string>;
}

export interface StepDefinition {
  name: string;
  /** Empty: no subtitle paragraph. */
  subtitle: string;
  hasBack: boolean;
  /** Null: no footer on this step. */
  primaryLabel: string | null;
  /** The message shown when the gate fails, or null when it passes. Absent: always passes. */
  gate?: (state: WizardState) => string | null;
  /** Absent: the primary button moves one step forward at once, running no command. */
  action?: StepAction;
  Body: ComponentType<StepProps>;
}
