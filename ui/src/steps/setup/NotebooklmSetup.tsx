// Step 4's NotebookLM section: the tools' install and the Google sign-in.

import { api } from '../../api';
import { Badge, Button, ConnectControl } from '../../components';
import { connect, disconnect } from '../signIn';
import { useSectionState } from './section';
import type { CompanionSetup, SectionProps } from './types';

export interface NotebooklmState {
  installed: boolean;
  signedIn: boolean | null;
}

export const NOTEBOOKLM_TEXTS = {
  installing: 'Installing NotebookLM MCP...',
  installed: 'NotebookLM MCP installed.',
  opening: 'Opening Google login...',
  notDetected: 'NotebookLM login was not detected.',
  valid: 'NotebookLM login looks valid.',
  disconnecting: 'Disconnecting NotebookLM...',
  disconnected: 'NotebookLM disconnected.',
} as const;

function NotebooklmSection({ busy, runWithStatus, link }: SectionProps<NotebooklmState>) {
  const [state, setState] = useSectionState<NotebooklmState>(
    link,
    () => ({ installed: false, signedIn: null }),
    (s) => s.installed === true && s.signedIn === true,
  );
  const signedIn = (connected: boolean) => setState((s) => ({ ...s, signedIn: connected }));

  const install = () =>
    runWithStatus(NOTEBOOKLM_TEXTS.installing, async () => {
      await api.installDependencies(true);
      setState((s) => ({ ...s, installed: true }));
      return NOTEBOOKLM_TEXTS.installed;
    });

  const connectGoogle = () =>
    runWithStatus(NOTEBOOKLM_TEXTS.opening, () =>
      connect({
        signIn: api.runNotebooklmLogin,
        check: api.checkNotebooklmAuth,
        checked: signedIn,
        notDetected: NOTEBOOKLM_TEXTS.notDetected,
        save: api.saveCompanionConfig,
        connected: NOTEBOOKLM_TEXTS.valid,
      }),
    );

  const disconnectGoogle = () =>
    runWithStatus(NOTEBOOKLM_TEXTS.disconnecting, () =>
      disconnect({
        signOut: api.disconnectNotebooklmAuth,
        check: api.checkNotebooklmAuth,
        checked: signedIn,
        disconnected: NOTEBOOKLM_TEXTS.disconnected,
      }),
    );

  return (
    <section className="companion-setup-card" aria-label="NotebookLM">
      <h3>NotebookLM</h3>
      <div className="actions-row">
        {state.installed ? (
          <Badge status="success" label="NotebookLM MCP installed" />
        ) : (
          <Button variant="secondary" disabled={busy} onClick={install}>
            Install / Repair NotebookLM MCP
          </Button>
        )}
      </div>
      <ConnectControl
        connectLabel="Connect Google / NotebookLM"
        connectedLabel="Google / NotebookLM Connected"
        disconnectLabel="Disconnect Google / NotebookLM"
        connected={state.signedIn === true}
        busy={busy || !state.installed}
        onConnect={connectGoogle}
        onDisconnect={disconnectGoogle}
      />
    </section>
  );
}

export const notebooklmSetup: CompanionSetup<NotebooklmState> = {
  id: 'notebooklm',
  refreshesUnselected: true,
  // The tools' state, then (only with the tools there) the sign-in; a rejected check counts as
  // not signed in.
  refresh: async ({ alive, report }) => {
    const deps = await api.getDependencyStatus();
    if (!alive()) return;
    report({ installed: deps.notebooklm_ready });
    if (!deps.notebooklm_ready) {
      report({ signedIn: null });
      return;
    }
    const signedIn = await api.checkNotebooklmAuth().then(
      (s) => s.connected,
      () => false,
    );
    if (alive()) report({ signedIn });
  },
  Section: NotebooklmSection,
};
