import { useEffect } from 'react';
import { api } from '../api';
import { Badge, Card, ConnectControl, InfoNotice } from '../components';
import { ZELVANE_APP_HOST } from '../constants';
import { connect, disconnect } from './signIn';
import type { StepDefinition, StepProps } from './types';

export const ZELVANE_GATE_TEXT = 'Connect your Zelvane account before continuing.';

export const ZELVANE_TEXTS = {
  connecting: 'Connecting Zelvane account...',
  connected: 'Zelvane account connected.',
  notDetected: 'Zelvane sign-in was not detected. Complete login in your browser and try again.',
  disconnecting: 'Disconnecting Zelvane account...',
  disconnected: 'Zelvane account disconnected.',
} as const;

/** Step 3 body ("Zelvane"). Neither action writes Claude Desktop's configuration; the primary action does. */
export function ZelvaneStep({ busy, runWithStatus, zelvaneConnected, setZelvaneConnected }: StepProps) {
  // Every entry to this step (forward or back) checks the sign-in; a failure keeps the old value.
  useEffect(() => {
    api.checkZelvaneOauth().then((state) => setZelvaneConnected(state.connected), () => {});
  }, [setZelvaneConnected]);

  const connectAccount = () =>
    runWithStatus(ZELVANE_TEXTS.connecting, () =>
      connect({
        // The sign-in client runs on the Node.js runtime; its progress arrives as events.
        install: () => api.installDependencies(false),
        signIn: api.runZelvaneOauth,
        check: api.checkZelvaneOauth,
        checked: setZelvaneConnected,
        notDetected: ZELVANE_TEXTS.notDetected,
        connected: ZELVANE_TEXTS.connected,
      }),
    );

  const disconnectAccount = () =>
    runWithStatus(ZELVANE_TEXTS.disconnecting, () =>
      disconnect({
        signOut: api.disconnectZelvaneOauth,
        check: api.checkZelvaneOauth,
        checked: setZelvaneConnected,
        disconnected: ZELVANE_TEXTS.disconnected,
      }),
    );

  const connected = zelvaneConnected === true;
  return (
    <>
      <Card>
        <div className="row-between">
          <div>
            <h2>Zelvane MCP</h2>
            <p className="muted">
              Sign in with your Zelvane account. OAuth tokens stay on this computer — no API key required.
            </p>
          </div>
          {connected ? <Badge status="success" label="Connected" /> : <Badge status="neutral" label="Not connected" />}
        </div>
        <div className="connect-block">
          <ConnectControl
            connectLabel="Connect Zelvane Account"
            connectedLabel="Zelvane Account Connected"
            disconnectLabel="Disconnect Zelvane Account"
            connected={connected}
            busy={busy}
            onConnect={connectAccount}
            onDisconnect={disconnectAccount}
          />
        </div>
      </Card>
      <InfoNotice>
        Zelvane uses OAuth at {ZELVANE_APP_HOST}. Your credentials are not stored by Brimor — only MCP config is
        written after a backup is created.
      </InfoNotice>
    </>
  );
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
