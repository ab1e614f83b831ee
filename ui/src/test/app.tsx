// Renders the whole wizard over the mock bridge and walks it, for component tests.

import { act, fireEvent, render, screen } from '@testing-library/preact';
import { sendStartupCalls } from '../startup';
import { WizardApp } from '../WizardApp';
import { installMockBridge, type Handler } from './mockBridge';

export const installed = {
  installed: true,
  config_path: 'C:\\Users\\u\\AppData\\Roaming\\Claude\\claude_desktop_config.json',
  download_url: 'https://claude.ai/download',
};
export const written = { config_path: installed.config_path, backup_path: null, created: false };

/**
 * Waits for every pending promise callback (replies of the mock bridge, chains of commands) to run.
 * Each turn ends its own act, so the renders and effects a reply causes run before the next turn,
 * as they would between two replies in the web view, whichever renderer defers them.
 */
export async function flush() {
  for (let i = 0; i < 60; i += 1) {
    await act(async () => {
      await Promise.resolve();
    });
  }
}

/** Handlers for a straight walk: Claude Desktop found, selections saved, Zelvane connected. */
export const walkHandlers: Record<string, Handler> = {
  check_claude_desktop: () => installed,
  save_selections: (a) => a.selections,
  check_zelvane_oauth: () => [true, 'connected'],
  save_companion_config: () => written,
};

export type BannerSeen = { kind: string; text: string | null; spinner: boolean; busyClass: boolean };

/**
 * `startupFirst` (the default): the start-up calls are sent before the render and handed over, as the
 * page's script does; false renders the wizard alone, which then sends them itself.
 */
export async function renderApp(overrides: Record<string, Handler> = {}, { startupFirst = true } = {}) {
  const mock = installMockBridge(overrides);
  const utils = render(<WizardApp startup={startupFirst ? sendStartupCalls() : undefined} />);
  await flush();
  const { container } = utils;
  const q = {
    subtitle: () => container.querySelector('.shell__header p')?.textContent ?? null,
    primary: () => container.querySelector<HTMLButtonElement>('.shell__footer-right button'),
    back: () => container.querySelector<HTMLButtonElement>('.shell__footer-left button'),
    dots: () => container.querySelector('.step-dots')?.getAttribute('aria-label') ?? null,
    /** The banner: the card in the live regions at the top of the main area. */
    banner: (): BannerSeen | null => {
      const first = container.querySelector('.shell__main > .status-region section.card');
      if (!first) return null;
      const cls = first.classList;
      const kind = cls.contains('error-banner')
        ? 'error'
        : cls.contains('success-banner')
          ? 'success'
          : cls.contains('status-banner')
            ? 'info'
            : null;
      if (!kind) return null;
      return {
        kind,
        text: first.textContent,
        spinner: first.querySelector('.status-banner__spinner') !== null,
        busyClass: cls.contains('status-banner--busy'),
      };
    },
    body: () => Array.from(container.querySelectorAll('.shell__main > *')).filter((e) => !e.classList.contains('status-region')),
    badge: () => container.querySelector('.badge'),
    button: (name: string | RegExp) => screen.getByRole<HTMLButtonElement>('button', { name }),
    queryButton: (name: string | RegExp) => screen.queryByRole<HTMLButtonElement>('button', { name }),
  };
  const clickPrimary = async () => {
    fireEvent.click(q.primary()!);
    await flush();
  };
  const clickBack = async () => {
    fireEvent.click(q.back()!);
    await flush();
  };
  /** Clicks a button by its accessible name and waits for what it started. */
  const click = async (name: string | RegExp) => {
    fireEvent.click(q.button(name));
    await flush();
  };
  /** Walks forward from step 0 with the primary button until the given step is shown. */
  const walkTo = async (step: number) => {
    for (let i = 0; i < step; i += 1) await clickPrimary();
  };
  return { mock, ...utils, q, clickPrimary, clickBack, click, walkTo };
}
