// What the frame shows for each step.

export interface StepFrame {
  name: string;
  /** Empty: no subtitle paragraph. */
  subtitle: string;
  hasBack: boolean;
  /** Null: no footer on this step. */
  primaryLabel: string | null;
}

export const stepFrames: readonly StepFrame[] = [
  { name: 'Welcome', subtitle: '', hasBack: false, primaryLabel: 'Get Started' },
  { name: 'Claude Desktop', subtitle: 'Step 1 · Install Claude Desktop', hasBack: true, primaryLabel: 'Continue' },
  { name: 'Companions', subtitle: 'Step 2 · Choose companion MCPs', hasBack: true, primaryLabel: 'Continue' },
  { name: 'Zelvane', subtitle: 'Step 3 · Connect Zelvane', hasBack: true, primaryLabel: 'Save & Continue' },
  { name: 'Companion setup', subtitle: 'Step 4 · Set up companions', hasBack: true, primaryLabel: 'Save & Continue' },
  { name: 'Verify', subtitle: 'Step 5 · Verify setup', hasBack: true, primaryLabel: 'Finish' },
  { name: 'Done', subtitle: "You're all set!", hasBack: false, primaryLabel: null },
];
