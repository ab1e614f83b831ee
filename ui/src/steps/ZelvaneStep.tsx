import { useEffect } from 'react';
import { api } from '../api';
import { Badge, Card, ConnectControl, InfoNotice } from '../components';
import { ZELVANE_APP_HOST } from '../constants';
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
    api.checkZelvaneOauth().then((reply) => setZelvaneConnected(reply[0]), () => {});
  }, [setZelvaneConnected]);

  const connect = () =>
    runWithStatus(ZELVANE_TEXTS.connecting, async () => {
      // The sign-in client runs on the Node.js runtime; its progress arrives as events.
      await api.installDependencies(false);
      await api.runZelvaneOauth();
      const [connected] = await api.checkZelvaneOauth();
      setZelvaneConnected(connected);
      if (connected !== true) throw new Error(ZELVANE_TEXTS.notDetected);
      return ZELVANE_TEXTS.connected;
    });

  const disconnect = () =>
    runWithStatus(ZELVANE_TEXTS.disconnecting, async () => {
      await api.disconnectZelvaneOauth();
      const [connected] = await api.checkZelvaneOauth();
      setZelvaneConnected(connected);
      return ZELVANE_TEXTS.disconnected;
    });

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
            onConnect={connect}
            onDisconnect={disconnect}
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
