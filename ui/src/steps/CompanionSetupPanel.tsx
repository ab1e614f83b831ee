// The step-4 panel: one section per selected optional companion, in table order. Each section
// owns its state and its readiness (./setup/); the panel runs the refresh through the sections'
// parts one after another and hands the readiness of every selected companion up for the gate.

import { useEffect, useMemo, useRef, useState } from 'react';
import type { RunWithStatus } from '../status';
import type { BrimorSettings, CompanionReadiness, OptionalCompanionId } from '../types';
import { foundrySetup } from './setup/FoundrySetup';
import { notebooklmSetup } from './setup/NotebooklmSetup';
import { notionSetup } from './setup/NotionSetup';
import { obsidianSetup } from './setup/ObsidianSetup';
import type { CompanionSetup, SectionLink } from './setup/types';

export { FOUNDRY_DEFAULT_PORT, portFromInput } from './setup/FoundrySetup';
export { manualVaultName } from './setup/ObsidianSetup';

// Each entry has a state type of its own; the panel only passes each one's state back to it.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnySetup = CompanionSetup<any>;

/** The sections in the order they are shown and refreshed. */
export const companionSetups: readonly AnySetup[] = [notebooklmSetup, notionSetup, foundrySetup, obsidianSetup];

export interface CompanionSetupPanelProps {
  settings: BrimorSettings;
  setSettings: (next: BrimorSettings) => void;
  busy: boolean;
  runWithStatus: RunWithStatus;
  onReadyChange: (readiness: CompanionReadiness) => void;
  /** Shows a failure in the error banner (for the saves that run outside `runWithStatus`). */
  showError: (message: string) => void;
}

type Attached = Parameters<SectionLink<unknown>['attach']>[0];

export function CompanionSetupPanel({
  settings,
  setSettings,
  busy,
  runWithStatus,
  onReadyChange,
  showError,
}: CompanionSetupPanelProps) {
  const latest = useRef(settings);
  latest.current = settings;
  const latestSettings = useMemo(() => () => latest.current, []);

  const attached = useRef<Partial<Record<OptionalCompanionId, Attached>>>({});
  const ready = useRef<CompanionReadiness>({});
  const onReadyChangeNow = useRef(onReadyChange);
  onReadyChangeNow.current = onReadyChange;
  const [refreshRequests, setRefreshRequests] = useState(0);

  // The readiness of every selected companion (false until its section says otherwise).
  const handUpReadiness = useMemo(
    () => () => {
      const map: CompanionReadiness = {};
      for (const { id } of companionSetups) if (latest.current.companions[id]) map[id] = ready.current[id] === true;
      onReadyChangeNow.current(map);
    },
    [],
  );

  const links = useMemo(() => {
    const byId = {} as Record<OptionalCompanionId, SectionLink<unknown>>;
    for (const { id } of companionSetups) {
      byId[id] = {
        attach: (section) => {
          attached.current[id] = section;
          return () => {
            if (attached.current[id] === section) delete attached.current[id];
          };
        },
        onReady: (isReady) => {
          ready.current[id] = isReady;
          handUpReadiness();
        },
        requestRefresh: () => setRefreshRequests((n) => n + 1),
      };
    }
    return byId;
  }, [handUpReadiness]);

  // A change of the selection (or of what the sections read from the record) is handed up too.
  useEffect(handUpReadiness, [settings, handUpReadiness]);

  const { companions } = settings;
  const foundryVersion = settings.foundry.version;
  const savedVaultCount = settings.obsidian.vaults.length;

  // The refresh: the sections' parts one after another, without the busy flag or a banner. A
  // rejection ends it silently, keeping what it set so far; a newer refresh or leaving the step
  // stops it. It runs again when the selection, the stored Foundry version or the number of saved
  // vaults changes, and when a section asks (the Obsidian list's length).
  useEffect(() => {
    let current = true;
    const run = async () => {
      for (const setup of companionSetups) {
        if (!setup.refreshesUnselected && !latest.current.companions[setup.id]) continue;
        await setup.refresh({
          alive: () => current,
          section: () => attached.current[setup.id]?.current() ?? null,
          settings: () => latest.current,
          report: (found) => {
            if (current) attached.current[setup.id]?.apply(found);
          },
        });
        if (!current) return;
      }
    };
    run().catch(() => {});
    return () => {
      current = false;
    };
  }, [companions.notebooklm, companions.notion, companions.foundry, companions.obsidian, foundryVersion, savedVaultCount, refreshRequests]);

  return (
    <>
      {companionSetups
        .filter(({ id }) => companions[id])
        .map(({ id, Section }: AnySetup) => (
          <Section
            key={id}
            settings={settings}
            latestSettings={latestSettings}
            setSettings={setSettings}
            busy={busy}
            runWithStatus={runWithStatus}
            showError={showError}
            link={links[id]}
          />
        ))}
    </>
  );
}
