import { useEffect } from 'react';
import { api } from '../api';
import type { StepDefinition, StepProps } from './types';

export const ZELVANE_GATE_TEXT = 'Connect your Zelvane account before continuing.';

/** Step 3 body ("Zelvane"). */
export function ZelvaneStep({ setZelvaneConnected }: StepProps) {
  // Every entry to this step (forward or back) checks the sign-in; a failure keeps the old value.
  useEffect(() => {
    api.checkZelvaneOauth().then((reply) => setZelvaneConnected(reply[0]), () => {});
  }, [setZelvaneConnected]);
  return null;
}

export const zelvaneStep: StepDefinition = {
  name: 'Zelvane',
  subtitle: 'Step 3 · Connect Zelvane',
  hasBack: true,
  primaryLabel: 'Save & Continue',
  gate: ({ zelvaneConnected }) => (zelvaneConnected === true ? null : ZELVANE_GATE_TEXT),
  action: {
    text: 'Saving Zelvane configuration...',
    run: async () => {
      // The full managed set, not `save_zelvane_config`.
      await api.saveCompanionConfig();
      return 'Zelvane MCP configuration saved.';
    },
  },
  Body: ZelvaneStep,
};
