// The step-4 panel: one section per selected optional companion, each with its installs and
// sign-ins, and the readiness of every selected companion handed up for the step's gate.

import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../api';
import { Badge, Button, ConnectControl, Field } from '../components';
import type { RunWithStatus } from '../status';
import type { BrimorSettings, CompanionReadiness, ObsidianVault, ObsidianVaultSelection } from '../types';

export interface CompanionSetupPanelProps {
  settings: BrimorSettings;
  setSettings: (next: BrimorSettings) => void;
  busy: boolean;
  runWithStatus: RunWithStatus;
  onReadyChange: (readiness: CompanionReadiness) => void;
  /** Shows a failure in the error banner (for the saves that run outside `runWithStatus`). */
  showError: (message: string) => void;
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

/** The name of a vault added by hand: the text after its last "/" (the whole text without one). */
export function manualVaultName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

export const SETUP_TEXTS = {
  nlmInstalling: 'Installing NotebookLM MCP...',
  nlmInstalled: 'NotebookLM MCP installed.',
  nlmOpening: 'Opening Google login...',
  nlmNotDetected: 'NotebookLM login was not detected.',
  nlmValid: 'NotebookLM login looks valid.',
  nlmDisconnecting: 'Disconnecting NotebookLM...',
  nlmDisconnected: 'NotebookLM disconnected.',
  notionConnecting: 'Connecting Notion...',
  notionNotDetected: 'Notion OAuth was not detected.',
  notionConnected: 'Notion connected.',
  notionDisconnecting: 'Disconnecting Notion...',
  notionDisconnected: 'Notion disconnected.',
  foundryServerInstalling: 'Installing Foundry MCP server...',
  foundryServerInstalled: (version: string) => `Foundry MCP server v${version} installed and configured.`,
  foundryModuleInstalling: 'Installing Foundry module...',
  vaultsDetecting: 'Detecting Obsidian vaults...',
  vaultsDetected: 'Vault list refreshed.',
  vaultsSaving: 'Saving Obsidian vaults...',
} as const;

const mark = (done: boolean | null) => (done === true ? '✓' : '○');

export function CompanionSetupPanel({
  settings,
  setSettings,
  busy,
  runWithStatus,
  onReadyChange,
  showError,
}: CompanionSetupPanelProps) {
  const [notebooklmInstalled, setNotebooklmInstalled] = useState(false);
  const [notebooklmSignedIn, setNotebooklmSignedIn] = useState<boolean | null>(null);
  const [notionConnected, setNotionConnected] = useState<boolean | null>(null);
  const [foundryServerInstalled, setFoundryServerInstalled] = useState(false);
  const [foundryModuleInstalled, setFoundryModuleInstalled] = useState(false);
  const [foundryDataDetected, setFoundryDataDetected] = useState<boolean | null>(null);
  const [foundryDataFolder, setFoundryDataFolder] = useState<string | null>(null);
  const [manualVaultPath, setManualVaultPath] = useState('');
  const [selectedVaultPaths, setSelectedVaultPaths] = useState<string[]>(() => settings.obsidian.vaults.map((v) => v.path));
  const [listedVaults, setListedVaults] = useState<ObsidianVault[]>([]);
  // What the port field shows while it is being edited (null: the stored port).
  const [portDraft, setPortDraft] = useState<string | null>(null);

  // Actions that change the record after awaiting a command build it from the latest one, so
  // that edits made meanwhile (the fields stay enabled while busy) are kept.
  const latest = useRef(settings);
  latest.current = settings;

  const { notebooklm, foundry, notion, obsidian } = settings.companions;
  const foundryVersion = settings.foundry.version;
  const savedVaultCount = settings.obsidian.vaults.length;
  const listedVaultCount = listedVaults.length;

  // The refresh: one command after another, without the busy flag or a banner. A rejection ends
  // it silently, keeping what it set so far; a newer refresh or leaving the step stops it.
  useEffect(() => {
    let current = true;
    const run = async () => {
      const deps = await api.getDependencyStatus();
      if (!current) return;
      setNotebooklmInstalled(deps.notebooklm_ready);
      if (deps.notebooklm_ready) {
        const signedIn = await api.checkNotebooklmAuth().then(
          (reply) => reply[0],
          () => false,
        );
        if (!current) return;
        setNotebooklmSignedIn(signedIn);
      } else {
        setNotebooklmSignedIn(null);
      }
      const notionStatus = await api.checkNotionOauth();
      if (!current) return;
      setNotionConnected(notionStatus[0]);
      if (foundry) {
        const server = await api.checkFoundryInstalled();
        if (!current) return;
        setFoundryServerInstalled(server);
        const module = await api.checkFoundryModuleInstalled();
        if (!current) return;
        setFoundryModuleInstalled(module);
        const [detected, folder] = await api.checkFoundryDataDetected();
        if (!current) return;
        setFoundryDataDetected(detected);
        setFoundryDataFolder(folder);
      }
      if (obsidian && listedVaultCount === 0) {
        const vaults = await api.detectObsidianVaults();
        if (!current) return;
        setListedVaults(vaults);
        if (latest.current.obsidian.vaults.length === 0 && vaults.length > 0) {
          setSelectedVaultPaths(vaults.filter((v) => v.exists).map((v) => v.path));
        }
      }
    };
    run().catch(() => {});
    return () => {
      current = false;
    };
  }, [notebooklm, foundry, notion, obsidian, foundryVersion, savedVaultCount, listedVaultCount]);

  // Readiness of every selected companion, handed up on every change.
  useEffect(() => {
    const map: CompanionReadiness = {};
    if (settings.companions.notebooklm) map.notebooklm = notebooklmInstalled === true && notebooklmSignedIn === true;
    if (settings.companions.notion) map.notion = notionConnected === true;
    if (settings.companions.foundry) {
      map.foundry =
        foundryServerInstalled === true && foundryModuleInstalled === true && settings.foundry.checklist_acknowledged === true;
    }
    if (settings.companions.obsidian) map.obsidian = settings.obsidian.vaults.length > 0;
    onReadyChange(map);
  }, [
    settings,
    notebooklmInstalled,
    notebooklmSignedIn,
    notionConnected,
    foundryServerInstalled,
    foundryModuleInstalled,
    foundryDataDetected,
    foundryDataFolder,
    manualVaultPath,
    selectedVaultPaths,
    listedVaults,
    onReadyChange,
  ]);

  /**
   * Replaces the record and saves it at once, without waiting, the busy flag or a banner. A refused
   * save is shown in the error banner, and `undo` puts back what is stored into the latest record,
   * so that the box shows the stored value again and edits made meanwhile stay.
   */
  const saveAtOnce = (next: BrimorSettings, undo: () => BrimorSettings) => {
    setSettings(next);
    api.saveSelections(next).catch((reason) => {
      setSettings(undo());
      showError(errorText(reason));
    });
  };

  const withFoundry = (patch: Partial<BrimorSettings['foundry']>): BrimorSettings => ({
    ...latest.current,
    foundry: { ...latest.current.foundry, ...patch },
  });
  const withObsidian = (patch: Partial<BrimorSettings['obsidian']>): BrimorSettings => ({
    ...latest.current,
    obsidian: { ...latest.current.obsidian, ...patch },
  });

  // ---- NotebookLM

  const installNotebooklm = () =>
    runWithStatus(SETUP_TEXTS.nlmInstalling, async () => {
      await api.installDependencies(true);
      setNotebooklmInstalled(true);
      return SETUP_TEXTS.nlmInstalled;
    });

  const connectNotebooklm = () =>
    runWithStatus(SETUP_TEXTS.nlmOpening, async () => {
      await api.runNotebooklmLogin();
      const [valid] = await api.checkNotebooklmAuth();
      setNotebooklmSignedIn(valid);
      if (valid !== true) throw new Error(SETUP_TEXTS.nlmNotDetected);
      await api.saveCompanionConfig();
      return SETUP_TEXTS.nlmValid;
    });

  const disconnectNotebooklm = () =>
    runWithStatus(SETUP_TEXTS.nlmDisconnecting, async () => {
      await api.disconnectNotebooklmAuth();
      const [valid] = await api.checkNotebooklmAuth();
      setNotebooklmSignedIn(valid);
      return SETUP_TEXTS.nlmDisconnected;
    });

  // ---- Notion

  const connectNotion = () =>
    runWithStatus(SETUP_TEXTS.notionConnecting, async () => {
      await api.installDependencies(false);
      await api.runNotionOauth();
      const [connected] = await api.checkNotionOauth();
      setNotionConnected(connected);
      if (connected !== true) throw new Error(SETUP_TEXTS.notionNotDetected);
      const next = { ...latest.current, notion: { ...latest.current.notion, connected: true } };
      setSettings(next);
      await api.saveSelections(next);
      await api.saveCompanionConfig();
      return SETUP_TEXTS.notionConnected;
    });

  // The record's `connected` stays as it was.
  const disconnectNotion = () =>
    runWithStatus(SETUP_TEXTS.notionDisconnecting, async () => {
      await api.disconnectNotionOauth();
      const [connected] = await api.checkNotionOauth();
      setNotionConnected(connected);
      return SETUP_TEXTS.notionDisconnected;
    });

  // ---- Foundry VTT

  const installFoundryServer = () =>
    runWithStatus(SETUP_TEXTS.foundryServerInstalling, async () => {
      await api.installDependencies(false);
      const [, version] = await api.installFoundryMcp();
      setFoundryServerInstalled(true);
      const next = withFoundry({ version });
      setSettings(next);
      await api.saveSelections(next);
      await api.saveCompanionConfig();
      return SETUP_TEXTS.foundryServerInstalled(version);
    });

  const installFoundryModule = () =>
    runWithStatus(SETUP_TEXTS.foundryModuleInstalling, async () => {
      const reply = await api.installFoundryModule();
      setFoundryModuleInstalled(true);
      return reply;
    });

  // ---- Obsidian

  const detectVaults = () =>
    runWithStatus(SETUP_TEXTS.vaultsDetecting, async () => {
      setListedVaults(await api.detectObsidianVaults());
      return SETUP_TEXTS.vaultsDetected;
    });

  const toggleVault = (path: string, checked: boolean) =>
    setSelectedVaultPaths((paths) =>
      checked ? (paths.includes(path) ? paths : [...paths, path]) : paths.filter((p) => p !== path),
    );

  // Lists and selects the path as given; nothing is checked on disk.
  const addVault = () => {
    const path = manualVaultPath.trim();
    if (path === '') return;
    setListedVaults((vaults) => [...vaults, { id: path, path, name: manualVaultName(path), exists: true }]);
    setSelectedVaultPaths((paths) => (paths.includes(path) ? paths : [...paths, path]));
    setManualVaultPath('');
  };

  const saveVaults = () =>
    runWithStatus(SETUP_TEXTS.vaultsSaving, async () => {
      const saved = latest.current.obsidian.vaults;
      const vaults = selectedVaultPaths.map((path) => {
        const entry: ObsidianVaultSelection = { path };
        const listed = listedVaults.find((v) => v.path === path);
        if (listed) entry.name = listed.name;
        // A per-vault server choice already stored for this path is kept.
        const before = saved.find((v) => v.path === path);
        if (before?.use_mcpvault !== undefined && before.use_mcpvault !== null) entry.use_mcpvault = before.use_mcpvault;
        return entry;
      });
      const next = withObsidian({ vaults });
      setSettings(next);
      await api.saveSelections(next);
      await api.saveCompanionConfig();
    });

  const portText = portDraft ?? String(settings.foundry.port);

  return (
    <>
      {notebooklm && (
        <section className="companion-setup-card" aria-label="NotebookLM">
          <h3>NotebookLM</h3>
          <div className="actions-row">
            {notebooklmInstalled ? (
              <Badge status="success" label="NotebookLM MCP installed" />
            ) : (
              <Button variant="secondary" disabled={busy} onClick={installNotebooklm}>
                Install / Repair NotebookLM MCP
              </Button>
            )}
          </div>
          <ConnectControl
            connectLabel="Connect Google / NotebookLM"
            connectedLabel="Google / NotebookLM Connected"
            disconnectLabel="Disconnect Google / NotebookLM"
            connected={notebooklmSignedIn === true}
            busy={busy || !notebooklmInstalled}
            onConnect={connectNotebooklm}
            onDisconnect={disconnectNotebooklm}
          />
        </section>
      )}

      {notion && (
        <section className="companion-setup-card" aria-label="Notion">
          <h3>Notion</h3>
          <p className="muted">
            Connect via official Notion MCP OAuth. Claude Pro or Max may be required for OAuth MCP servers.
          </p>
          <ConnectControl
            connectLabel="Connect Notion"
            connectedLabel="Notion Connected"
            disconnectLabel="Disconnect Notion"
            connected={notionConnected === true}
            busy={busy}
            onConnect={connectNotion}
            onDisconnect={disconnectNotion}
          />
        </section>
      )}

      {foundry && (
        <section className="companion-setup-card" aria-label="Foundry VTT">
          <h3>Foundry VTT</h3>
          <p className="muted">
            Brimor installs two pieces: the MCP server on this computer (for Claude) and the Foundry MCP Bridge module
            inside Foundry VTT. The MCP server only needs Node.js. The module install needs Foundry launched at least
            once so Brimor can find your Foundry data folder.
          </p>
          <div className="actions-row">
            {foundryServerInstalled ? (
              <Badge status="success" label="MCP server installed" />
            ) : (
              <Button variant="secondary" disabled={busy} onClick={installFoundryServer}>
                Install Foundry MCP Server
              </Button>
            )}
            {foundryModuleInstalled ? (
              <Badge status="success" label="Foundry module installed" />
            ) : (
              <Button variant="secondary" disabled={busy || foundryDataDetected === false} onClick={installFoundryModule}>
                Install Foundry Module
              </Button>
            )}
          </div>
          <ol className="checklist">
            <li>{mark(foundryServerInstalled)} MCP server installed on this computer</li>
            <li>
              {mark(foundryDataDetected)} Foundry VTT data folder detected
              {foundryDataFolder !== null && foundryDataFolder !== undefined && (
                <span className="muted small"> ({foundryDataFolder})</span>
              )}
            </li>
            <li>{mark(foundryModuleInstalled)} Foundry MCP Bridge module installed in Foundry</li>
            <li>
              Enable the bridge in <strong>Module Management</strong> for each world you want connected, then launch
              that world with Foundry running
            </li>
          </ol>
          {foundryDataDetected === false && (
            <p className="muted error-text">Install Foundry VTT and launch it once before installing the MCP Bridge module.</p>
          )}
          <label className="setup-check-label">
            <input
              type="checkbox"
              checked={settings.foundry.checklist_acknowledged === true}
              onChange={(e) => {
                const before = latest.current.foundry.checklist_acknowledged;
                saveAtOnce(withFoundry({ checklist_acknowledged: e.currentTarget.checked }), () =>
                  withFoundry({ checklist_acknowledged: before }),
                );
              }}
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
                  value={portText}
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
      )}

      {obsidian && (
        <section className="companion-setup-card" aria-label="Obsidian">
          <h3>Obsidian</h3>
          <p className="muted">
            Select vaults to connect via mcpvault (filesystem fallback if mcpvault is unavailable). Back up your vault
            before enabling write tools.
          </p>
          <div className="actions-row">
            <Button variant="secondary" disabled={busy} onClick={detectVaults}>
              Detect Vaults
            </Button>
          </div>
          {listedVaults.length > 0 && (
            <div className="vault-list">
              {listedVaults.map((vault, i) => (
                <label key={`${i}:${vault.id}`} className="vault-list__row">
                  <input
                    type="checkbox"
                    checked={selectedVaultPaths.includes(vault.path)}
                    onChange={(e) => toggleVault(vault.path, e.currentTarget.checked)}
                  />
                  <span className="vault-list__text">
                    <span className="vault-list__name">
                      {vault.name}
                      {vault.exists ? '' : ' (missing)'}
                    </span>
                    <span className="vault-list__path">{vault.path}</span>
                  </span>
                </label>
              ))}
            </div>
          )}
          <Field label="Add vault path manually">
            <input
              type="text"
              value={manualVaultPath}
              placeholder="/Users/you/Documents/MyVault"
              spellcheck={false}
              onChange={(e) => setManualVaultPath(e.currentTarget.value)}
            />
          </Field>
          <label className="setup-check-label">
            <input
              type="checkbox"
              checked={settings.obsidian.prefer_mcpvault === true}
              onChange={(e) => {
                const before = latest.current.obsidian.prefer_mcpvault;
                saveAtOnce(withObsidian({ prefer_mcpvault: e.currentTarget.checked }), () =>
                  withObsidian({ prefer_mcpvault: before }),
                );
              }}
            />
            <span className="muted">Use mcpvault (uncheck for filesystem server fallback)</span>
          </label>
          <div className="actions-row">
            <Button variant="ghost" disabled={manualVaultPath.trim() === ''} onClick={addVault}>
              Add Vault
            </Button>
            <Button variant="primary" disabled={busy || selectedVaultPaths.length === 0} onClick={saveVaults}>
              Save Vault Connections
            </Button>
          </div>
        </section>
      )}
    </>
  );
}
