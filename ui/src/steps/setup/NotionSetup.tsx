// Step 4's Notion section: the sign-in through Notion's own MCP OAuth.

import { api } from '../../api';
import { ConnectControl } from '../../components';
import { connect, disconnect } from '../signIn';
import { useSectionState } from './section';
import type { CompanionSetup, SectionProps } from './types';

export interface NotionState {
  connected: boolean | null;
}

export const NOTION_TEXTS = {
  connecting: 'Connecting Notion...',
  notDetected: 'Notion OAuth was not detected.',
  connected: 'Notion connected.',
  disconnecting: 'Disconnecting Notion...',
  disconnected: 'Notion disconnected.',
} as const;

function NotionSection({ busy, runWithStatus, setSettings, latestSettings, link }: SectionProps<NotionState>) {
  const [state, setState] = useSectionState<NotionState>(
    link,
    () => ({ connected: null }),
    (s) => s.connected === true,
  );
  const checked = (connected: boolean) => setState({ connected });

  const connectNotion = () =>
    runWithStatus(NOTION_TEXTS.connecting, () =>
      connect({
        install: () => api.installDependencies(false),
        signIn: api.runNotionOauth,
        check: api.checkNotionOauth,
        checked,
        notDetected: NOTION_TEXTS.notDetected,
        save: async () => {
          const latest = latestSettings();
          const next = { ...latest, notion: { ...latest.notion, connected: true } };
          setSettings(next);
          await api.saveSelections(next);
          await api.saveCompanionConfig();
        },
        connected: NOTION_TEXTS.connected,
      }),
    );

  // The record's `connected` stays as it was.
  const disconnectNotion = () =>
    runWithStatus(NOTION_TEXTS.disconnecting, () =>
      disconnect({
        signOut: api.disconnectNotionOauth,
        check: api.checkNotionOauth,
        checked,
        disconnected: NOTION_TEXTS.disconnected,
      }),
    );

  return (
    <section className="companion-setup-card" aria-label="Notion">
      <h3>Notion</h3>
      <p className="muted">Connect via official Notion MCP OAuth. Claude Pro or Max may be required for OAuth MCP servers.</p>
      <ConnectControl
        connectLabel="Connect Notion"
        connectedLabel="Notion Connected"
        disconnectLabel="Disconnect Notion"
        connected={state.connected === true}
        busy={busy}
        onConnect={connectNotion}
        onDisconnect={disconnectNotion}
      />
    </section>
  );
}

export const notionSetup: CompanionSetup<NotionState> = {
  id: 'notion',
  refreshesUnselected: true,
  refresh: async ({ alive, report }) => {
    const { connected } = await api.checkNotionOauth();
    if (alive()) report({ connected });
  },
  Section: NotionSection,
};
