// What a companion's section on step 4 is, and what the panel gives it: one entry per companion
// (its part of the panel's refresh, its readiness, its section), listed in ../CompanionSetupPanel.tsx.

import type { ComponentType } from 'react';
import type { RunWithStatus } from '../../status';
import type { BrimorSettings, OptionalCompanionId } from '../../types';

/** What a running refresh reads and hands to a section. */
export interface RefreshTools<S> {
  /** False once a newer refresh has started or the panel has gone: stop there. */
  alive: () => boolean;
  /** The section's state now, or null when its companion has no section (not selected). */
  section: () => S | null;
  /** The latest settings record. */
  settings: () => BrimorSettings;
  /** Hands findings to the section's state (dropped when it has no section). */
  report: (found: Partial<S>) => void;
}

/** The panel's side of one section: findings in, readiness and refresh requests out. */
export interface SectionLink<S> {
  /** Called by the section while shown; returns the function that ends the link. */
  attach: (section: { current: () => S; apply: (found: Partial<S>) => void }) => () => void;
  onReady: (ready: boolean) => void;
  /** Starts the panel's refresh anew (for a change the refresh depends on). */
  requestRefresh: () => void;
}

export interface SectionProps<S> {
  settings: BrimorSettings;
  /** The latest settings record, for actions that change it after awaiting a command. */
  latestSettings: () => BrimorSettings;
  setSettings: (next: BrimorSettings) => void;
  busy: boolean;
  runWithStatus: RunWithStatus;
  showError: (message: string) => void;
  link: SectionLink<S>;
}

export interface CompanionSetup<S> {
  id: OptionalCompanionId;
  /** Its part of the panel refresh also runs when the companion is not selected. */
  refreshesUnselected?: boolean;
  /** Its part of the panel refresh; a rejection ends the whole refresh silently. */
  refresh: (tools: RefreshTools<S>) => Promise<void>;
  Section: ComponentType<SectionProps<S>>;
}
