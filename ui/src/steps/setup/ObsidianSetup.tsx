// Step 4's Obsidian section: the vaults to connect, found in Obsidian's own list or added by hand.

import { useEffect, useRef, useState } from 'react';
import { api } from '../../api';
import { Button, Field } from '../../components';
import type { BrimorSettings, ObsidianVault, ObsidianVaultSelection } from '../../types';
import { saveAtOnce, useSectionState } from './section';
import type { CompanionSetup, SectionProps } from './types';

export interface ObsidianState {
  /** The vaults shown, in order (a path added twice is listed twice). */
  listed: ObsidianVault[];
  /** The checked paths, in the order they were checked. */
  selected: string[];
}

/** The name of a vault added by hand: the text after its last "/" (the whole text without one). */
export function manualVaultName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

export const OBSIDIAN_TEXTS = {
  detecting: 'Detecting Obsidian vaults...',
  detected: 'Vault list refreshed.',
  saving: 'Saving Obsidian vaults...',
} as const;

function ObsidianSection(props: SectionProps<ObsidianState>) {
  const { settings, latestSettings, setSettings, busy, runWithStatus, link } = props;
  const [state, setState] = useSectionState<ObsidianState>(
    link,
    () => ({ listed: [], selected: settings.obsidian.vaults.map((v) => v.path) }),
    () => settings.obsidian.vaults.length > 0,
  );
  const [manualPath, setManualPath] = useState('');
  const { listed, selected } = state;

  // The panel's refresh runs again whenever the number of listed vaults changes.
  const listedCount = useRef(listed.length);
  useEffect(() => {
    if (listedCount.current === listed.length) return;
    listedCount.current = listed.length;
    link.requestRefresh();
  }, [link, listed.length]);

  const withObsidian = (patch: Partial<BrimorSettings['obsidian']>): BrimorSettings => {
    const latest = latestSettings();
    return { ...latest, obsidian: { ...latest.obsidian, ...patch } };
  };

  const detect = () =>
    runWithStatus(OBSIDIAN_TEXTS.detecting, async () => {
      const vaults = await api.detectObsidianVaults();
      setState((s) => ({ ...s, listed: vaults }));
      return OBSIDIAN_TEXTS.detected;
    });

  const toggle = (path: string, checked: boolean) =>
    setState((s) => ({
      ...s,
      selected: checked ? (s.selected.includes(path) ? s.selected : [...s.selected, path]) : s.selected.filter((p) => p !== path),
    }));

  // Lists and selects the path as given; nothing is checked on disk.
  const add = () => {
    const path = manualPath.trim();
    if (path === '') return;
    setState((s) => ({
      listed: [...s.listed, { id: path, path, name: manualVaultName(path), exists: true }],
      selected: s.selected.includes(path) ? s.selected : [...s.selected, path],
    }));
    setManualPath('');
  };

  const save = () =>
    runWithStatus(OBSIDIAN_TEXTS.saving, async () => {
      const saved = latestSettings().obsidian.vaults;
      const vaults = selected.map((path) => {
        const entry: ObsidianVaultSelection = { path };
        const shown = listed.find((v) => v.path === path);
        if (shown) entry.name = shown.name;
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

  const preferMcpvault = (checked: boolean) => {
    const before = latestSettings().obsidian.prefer_mcpvault;
    saveAtOnce(props, withObsidian({ prefer_mcpvault: checked }), () => withObsidian({ prefer_mcpvault: before }));
  };

  return (
    <section className="companion-setup-card" aria-label="Obsidian">
      <h3>Obsidian</h3>
      <p className="muted">
        Select vaults to connect via mcpvault (filesystem fallback if mcpvault is unavailable). Back up your vault
        before enabling write tools.
      </p>
      <div className="actions-row">
        <Button variant="secondary" disabled={busy} onClick={detect}>
          Detect Vaults
        </Button>
      </div>
      {listed.length > 0 && (
        <div className="vault-list">
          {listed.map((vault, i) => (
            <label key={`${i}:${vault.id}`} className="vault-list__row">
              <input
                type="checkbox"
                checked={selected.includes(vault.path)}
                onChange={(e) => toggle(vault.path, e.currentTarget.checked)}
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
          value={manualPath}
          placeholder="/Users/you/Documents/MyVault"
          spellcheck={false}
          onChange={(e) => setManualPath(e.currentTarget.value)}
        />
      </Field>
      <label className="setup-check-label">
        <input
          type="checkbox"
          checked={settings.obsidian.prefer_mcpvault === true}
          onChange={(e) => preferMcpvault(e.currentTarget.checked)}
        />
        <span className="muted">Use mcpvault (uncheck for filesystem server fallback)</span>
      </label>
      <div className="actions-row">
        <Button variant="ghost" disabled={manualPath.trim() === ''} onClick={add}>
          Add Vault
        </Button>
        <Button variant="primary" disabled={busy || selected.length === 0} onClick={save}>
          Save Vault Connections
        </Button>
      </div>
    </section>
  );
}

export const obsidianSetup: CompanionSetup<ObsidianState> = {
  id: 'obsidian',
  // Only while no vault is listed; with none saved, the detected vaults that exist are checked.
  refresh: async ({ alive, section, settings, report }) => {
    if ((section()?.listed.length ?? 0) !== 0) return;
    const vaults = await api.detectObsidianVaults();
    if (!alive()) return;
    const chooseExisting = settings().obsidian.vaults.length === 0 && vaults.length > 0;
    report(chooseExisting ? { listed: vaults, selected: vaults.filter((v) => v.exists).map((v) => v.path) } : { listed: vaults });
  },
  Section: ObsidianSection,
};
