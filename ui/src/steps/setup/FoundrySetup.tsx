// Step 4's Foundry VTT section: the MCP server and the bridge module, the checklist, the
// acknowledgement, and the bridge's host and port for a hosted Foundry.

import { useState } from 'react';
import { api } from '../../api';
import { Badge, Button, Field } from '../../components';
import type { BrimorSettings } from '../../types';
import { mark, saveAtOnce, useSectionState } from './section';
import type { CompanionSetup, SectionProps } from './types';

export interface FoundryState {
  serverInstalled: boolean;
  moduleInstalled: boolean;
  dataDetected: boolean | null;
  dataFolder: string | null;
}

/** The Foundry bridge's port when the field holds no usable number. */
export const FOUNDRY_DEFAULT_PORT = 31415;

/**
 * The port stored for the text of the port field: a whole number from 1 to 65535 as typed; empty,
 * 0, not a number, and anything no port can be (70000, -5, 3.5), the default. The back end takes
 * only a port number, so any other value would make every later save of the record fail.
 */
export function portFromInput(text: string): number {
  const n = Number(text);
  return text.trim() !== '' && Number.isInteger(n) && n >= 1 && n <= 65535 ? n : FOUNDRY_DEFAULT_PORT;
}

export const FOUNDRY_TEXTS = {
  serverInstalling: 'Installing Foundry MCP server...',
  serverInstalled: (version: string) => `Foundry MCP server v${version} installed and configured.`,
  moduleInstalling: 'Installing Foundry module...',
} as const;

function FoundrySection(props: SectionProps<FoundryState>) {
  const { settings, latestSettings, setSettings, busy, runWithStatus, link } = props;
  const [state, setState] = useSectionState<FoundryState>(
    link,
    () => ({ serverInstalled: false, moduleInstalled: false, dataDetected: null, dataFolder: null }),
    (s) => s.serverInstalled === true && s.moduleInstalled === true && settings.foundry.checklist_acknowledged === true,
  );
  // What the port field shows while it is being edited (null: the stored port).
  const [portDraft, setPortDraft] = useState<string | null>(null);

  // Built from the latest record, so that edits made meanwhile (the fields stay enabled while
  // busy) are kept.
  const withFoundry = (patch: Partial<BrimorSettings['foundry']>): BrimorSettings => {
    const latest = latestSettings();
    return { ...latest, foundry: { ...latest.foundry, ...patch } };
  };

  const installServer = () =>
    runWithStatus(FOUNDRY_TEXTS.serverInstalling, async () => {
      await api.installDependencies(false);
      const { version } = await api.installFoundryMcp();
      setState((s) => ({ ...s, serverInstalled: true }));
      const next = withFoundry({ version });
      setSettings(next);
      await api.saveSelections(next);
      await api.saveCompanionConfig();
      return FOUNDRY_TEXTS.serverInstalled(version);
    });

  const installModule = () =>
    runWithStatus(FOUNDRY_TEXTS.moduleInstalling, async () => {
      const reply = await api.installFoundryModule();
      setState((s) => ({ ...s, moduleInstalled: true }));
      return reply;
    });

  const acknowledge = (checked: boolean) => {
    const before = latestSettings().foundry.checklist_acknowledged;
    saveAtOnce(props, withFoundry({ checklist_acknowledged: checked }), () =>
      withFoundry({ checklist_acknowledged: before }),
    );
  };

  const { serverInstalled, moduleInstalled, dataDetected, dataFolder } = state;
  return (
    <section className="companion-setup-card" aria-label="Foundry VTT">
      <h3>Foundry VTT</h3>
      <p className="muted">
        Brimor installs two pieces: the MCP server on this computer (for Claude) and the Foundry MCP Bridge module
        inside Foundry VTT. The MCP server only needs Node.js. The module install needs Foundry launched at least once
        so Brimor can find your Foundry data folder.
      </p>
      <div className="actions-row">
        {serverInstalled ? (
          <Badge status="success" label="MCP server installed" />
        ) : (
          <Button variant="secondary" disabled={busy} onClick={installServer}>
            Install Foundry MCP Server
          </Button>
        )}
        {moduleInstalled ? (
          <Badge status="success" label="Foundry module installed" />
        ) : (
          <Button variant="secondary" disabled={busy || dataDetected === false} onClick={installModule}>
            Install Foundry Module
          </Button>
        )}
      </div>
      <ol className="checklist">
        <li>{mark(serverInstalled)} MCP server installed on this computer</li>
        <li>
          {mark(dataDetected)} Foundry VTT data folder detected
          {dataFolder !== null && dataFolder !== undefined && <span className="muted small"> ({dataFolder})</span>}
        </li>
        <li>{mark(moduleInstalled)} Foundry MCP Bridge module installed in Foundry</li>
        <li>
          Enable the bridge in <strong>Module Management</strong> for each world you want connected, then launch that
          world with Foundry running
        </li>
      </ol>
      {dataDetected === false && (
        <p className="muted error-text">Install Foundry VTT and launch it once before installing the MCP Bridge module.</p>
      )}
      <label className="setup-check-label">
        <input
          type="checkbox"
          checked={settings.foundry.checklist_acknowledged === true}
          onChange={(e) => acknowledge(e.currentTarget.checked)}
        />
        <span className="muted">I understand the Foundry MCP Bridge module must be enabled per world</span>
      </label>
      {/* Edits here change the page's record only; the next save of the whole record stores them. */}
      <details>
        <summary>Advanced — hosted Foundry</summary>
        <div className="advanced-fields">
          <Field label="Bridge host" hint="Default localhost for local Foundry">
            <input
              type="text"
              value={settings.foundry.host}
              spellcheck={false}
              onChange={(e) => setSettings(withFoundry({ host: e.currentTarget.value }))}
            />
          </Field>
          <Field label="Bridge port">
            <input
              type="number"
              inputMode="numeric"
              min={1}
              max={65535}
              step={1}
              value={portDraft ?? String(settings.foundry.port)}
              onChange={(e) => {
                setPortDraft(e.currentTarget.value);
                setSettings(withFoundry({ port: portFromInput(e.currentTarget.value) }));
              }}
              onBlur={() => setPortDraft(null)}
            />
          </Field>
        </div>
      </details>
    </section>
  );
}

export const foundrySetup: CompanionSetup<FoundryState> = {
  id: 'foundry',
  refresh: async ({ alive, report }) => {
    const serverInstalled = await api.checkFoundryInstalled();
    if (!alive()) return;
    report({ serverInstalled });
    const moduleInstalled = await api.checkFoundryModuleInstalled();
    if (!alive()) return;
    report({ moduleInstalled });
    const { detected, dataFolder } = await api.checkFoundryDataDetected();
    if (alive()) report({ dataDetected: detected, dataFolder });
  },
  Section: FoundrySection,
};
