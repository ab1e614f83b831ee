import { act, fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { defaultSettings } from './constants';
import { steps } from './steps';
import { flush, installed, renderApp, walkHandlers } from './test/app';
import { deferred, installMockBridge, reject } from './test/mockBridge';
import type { BrimorSettings } from './types';
import { WizardApp } from './WizardApp';

describe('WizardApp start-up and frame', () => {
  it('checks Claude Desktop, loads the selections and subscribes to install-progress', async () => {
    const { mock } = await renderApp();
    expect(mock.commands()).toEqual(['check_claude_desktop', 'get_selections']);
    expect([...mock.listeners.keys()]).toEqual(['install-progress']);
  });

  it('renders the frame of step 0', async () => {
    const { container, q } = await renderApp();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Zelvane Brimor');
    expect(container.querySelector('.shell__logo')).toHaveAttribute('src', '/logo.png');
    expect(q.subtitle()).toBeNull();
    expect(q.back()).toBeNull();
    expect(q.primary()).toHaveTextContent('Get Started');
    expect(q.primary()).toHaveClass('btn--primary');
    expect(q.dots()).toBe('Step 1 of 7');
    expect(q.banner()).toBeNull();
    expect(container.querySelector('.how-it-works')).not.toBeNull();
  });

  it('shows each step with its subtitle, Back, dots and primary label', async () => {
    const { q, clickPrimary, mock } = await renderApp(walkHandlers);
    const seen: Array<[string | null, boolean, string | null, string | null]> = [];
    const record = () => seen.push([q.subtitle(), q.back() !== null, q.dots(), q.primary()?.textContent ?? null]);
    record();
    for (let i = 0; i < 4; i += 1) {
      await clickPrimary();
      record();
    }
    await clickPrimary();
    record();
    expect(seen).toEqual([
      [null, false, 'Step 1 of 7', 'Get Started'],
      ['Step 1 · Install Claude Desktop', true, 'Step 2 of 7', 'Continue'],
      ['Step 2 · Choose companion MCPs', true, 'Step 3 of 7', 'Continue'],
      ['Step 3 · Connect Zelvane', true, 'Step 4 of 7', 'Save & Continue'],
      ['Step 4 · Set up companions', true, 'Step 5 of 7', 'Save & Continue'],
      ['Step 5 · Verify setup', true, 'Step 6 of 7', 'Finish'],
    ]);
    expect(q.back()).toHaveClass('btn--ghost');
    expect(mock.commands()).not.toContain('save_zelvane_config');
  });

  it('gives step 6 no footer and the subtitle "You\'re all set!"', () => {
    expect(steps).toHaveLength(7);
    expect(steps[6]).toMatchObject({ name: 'Done', subtitle: "You're all set!", hasBack: false, primaryLabel: null });
    expect(steps.map((f) => f.name)).toEqual([
      'Welcome',
      'Claude Desktop',
      'Companions',
      'Zelvane',
      'Companion setup',
      'Verify',
      'Done',
    ]);
  });

  it('removes the install-progress subscription at unmount', async () => {
    const { mock, unmount } = await renderApp();
    unmount();
    expect(mock.unlisten).toHaveBeenCalledWith('install-progress');
    expect(mock.listeners.get('install-progress')!.size).toBe(0);
  });

  it('removes a subscription that the shell confirms only after unmount', async () => {
    const mock = installMockBridge();
    const confirmed = deferred<() => void>();
    let removed = 0;
    mock.bridge.listen = () => confirmed.promise;
    const { unmount } = render(<WizardApp />);
    await flush();
    unmount();
    await act(async () => confirmed.resolve(() => void (removed += 1)));
    await flush();
    expect(removed).toBe(1);
  });

  it('keeps working when the start-up calls and the subscription are refused', async () => {
    const mock = installMockBridge({ check_claude_desktop: () => reject('Unsupported platform for Claude Desktop.') });
    mock.bridge.listen = () => Promise.reject('no events here');
    const { container } = render(<WizardApp />);
    await flush();
    expect(container.querySelector('.shell__main > section.card')).not.toBeNull();
    expect(container.querySelector('.error-banner')).toBeNull();
  });
});

describe('the frame for mouse, keyboard and assistive technology', () => {
  it('drops the second click of a double click that changed the step, but not a deliberate second click', async () => {
    const { q, mock } = await renderApp(walkHandlers);
    const click = async (detail: number) => {
      fireEvent.click(q.primary()!, { detail });
      await flush();
    };
    await click(1); // Get Started
    expect(q.subtitle()).toBe('Step 1 · Install Claude Desktop');
    await click(2); // the same press landing on Continue
    expect(q.subtitle()).toBe('Step 1 · Install Claude Desktop');
    await click(1); // a new click
    expect(q.subtitle()).toBe('Step 2 · Choose companion MCPs');
    await click(2);
    await click(3);
    expect(mock.commands()).not.toContain('save_selections');
    await click(0); // Enter or Space on the button
    expect(q.subtitle()).toBe('Step 3 · Connect Zelvane');
    fireEvent.click(q.back()!, { detail: 1 });
    await flush();
    fireEvent.click(q.back()!, { detail: 2 });
    await flush();
    expect(q.subtitle()).toBe('Step 2 · Choose companion MCPs');
  });

  it('announces info and success in the status region and errors in the alert region', async () => {
    const save = deferred();
    const { q, clickPrimary, container } = await renderApp({ check_claude_desktop: () => installed, save_selections: () => save.promise });
    const polite = container.querySelector('.status-region [role="status"]')!;
    const alert = container.querySelector('.status-region [role="alert"]')!;
    await clickPrimary();
    await clickPrimary();
    await clickPrimary();
    expect(polite).toHaveTextContent('Saving companion selections...');
    expect(alert).toBeEmptyDOMElement();
    await act(async () => save.reject('Access is denied. (os error 5)'));
    await flush();
    expect(polite).toBeEmptyDOMElement();
    expect(alert).toHaveTextContent('Access is denied. (os error 5)');
    expect(q.banner()?.kind).toBe('error');
  });

  it('shows a repeated gate refusal as a new alert', async () => {
    const { clickPrimary, container } = await renderApp();
    await clickPrimary();
    await clickPrimary();
    const first = container.querySelector('[role="alert"] section');
    expect(first).toHaveTextContent('Claude Desktop must be installed before continuing.');
    await clickPrimary();
    const second = container.querySelector('[role="alert"] section');
    expect(second).toHaveTextContent('Claude Desktop must be installed before continuing.');
    expect(second).not.toBe(first);
  });

  it("moves focus to the new step's heading and scrolls the main area to the top", async () => {
    const { clickPrimary, clickBack, container } = await renderApp(walkHandlers);
    const main = container.querySelector<HTMLElement>('main.shell__main')!;
    expect(document.activeElement).toBe(document.body);
    main.scrollTop = 120;
    await clickPrimary();
    expect(document.activeElement).toBe(screen.getByRole('heading', { level: 2, name: 'Claude Desktop' }));
    expect(main.scrollTop).toBe(0);
    await clickBack();
    expect(document.activeElement).toBe(screen.getByRole('heading', { level: 2, name: 'Connect Claude to your TTRPG stack' }));
  });

  it('makes the scrolling main area a focusable region named after the step', async () => {
    const { clickPrimary } = await renderApp(walkHandlers);
    const main = screen.getByRole('main', { name: 'Welcome' });
    expect(main).toHaveAttribute('tabindex', '0');
    await clickPrimary();
    expect(screen.getByRole('main', { name: 'Claude Desktop' })).toBe(main);
  });
});

describe('step 1 (Claude Desktop)', () => {
  it('refuses Continue before check_claude_desktop has answered', async () => {
    const pending = deferred();
    const { q, clickPrimary } = await renderApp({ check_claude_desktop: () => pending.promise });
    await clickPrimary();
    expect(q.badge()).toHaveTextContent('Not found');
    await clickPrimary();
    expect(q.banner()).toEqual({
      kind: 'error',
      text: 'Claude Desktop must be installed before continuing.',
      spinner: false,
      busyClass: false,
    });
    expect(q.subtitle()).toBe('Step 1 · Install Claude Desktop');
  });

  it('shows Found after Check Again, and Continue then clears the banner and moves on', async () => {
    let answer: unknown = { installed: false, config_path: null, download_url: 'https://claude.ai/download' };
    const { q, clickPrimary, mock } = await renderApp({ check_claude_desktop: () => answer });
    await clickPrimary();
    await clickPrimary();
    expect(q.banner()?.kind).toBe('error');
    answer = installed;
    fireEvent.click(screen.getByRole('button', { name: 'Check Again' }));
    await flush();
    expect(q.badge()).toHaveTextContent('Found');
    expect(document.querySelector('p.muted.small')!.textContent).toBe(`Config: ${installed.config_path}`);
    // Check Again shows no banner of its own: the gate's error stays until the gate passes.
    expect(q.banner()?.kind).toBe('error');
    await clickPrimary();
    expect(q.banner()).toBeNull();
    expect(q.subtitle()).toBe('Step 2 · Choose companion MCPs');
    expect(mock.commands()).toEqual(['check_claude_desktop', 'get_selections', 'check_claude_desktop']);
  });

  it('opens the download page from the link and the button, showing no banner even on failure', async () => {
    const { q, clickPrimary, mock, container } = await renderApp({
      open_claude_download: () => reject('Failed to open the download page.'),
    });
    await clickPrimary();
    fireEvent.click(container.querySelector('button.inline-link')!);
    fireEvent.click(screen.getByRole('button', { name: 'Download Claude Desktop' }));
    await flush();
    expect(mock.commands().filter((c) => c === 'open_claude_download')).toHaveLength(2);
    expect(q.banner()).toBeNull();
  });

  it('does not show a failed Check Again and keeps the previous state', async () => {
    let fail = false;
    const { q, clickPrimary, mock } = await renderApp({
      check_claude_desktop: () => (fail ? reject('Unsupported platform for Claude Desktop.') : { ...installed, installed: false }),
    });
    await clickPrimary();
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: 'Check Again' }));
    await flush();
    expect(mock.commands().filter((c) => c === 'check_claude_desktop')).toHaveLength(2);
    expect(q.badge()).toHaveTextContent('Not found');
    expect(q.banner()).toBeNull();
  });
});

describe('banner rules and the busy rule', () => {
  it('disables Back and the primary button while an action runs; progress replaces the text with the spinner', async () => {
    const save = deferred();
    const { q, clickPrimary, mock } = await renderApp({
      check_claude_desktop: () => installed,
      save_selections: () => save.promise,
    });
    await clickPrimary(); // -> 1
    await clickPrimary(); // -> 2
    await clickPrimary(); // runs the save
    expect(q.banner()).toEqual({ kind: 'info', text: 'Saving companion selections...', spinner: true, busyClass: true });
    expect(q.primary()).toBeDisabled();
    expect(q.back()).toBeDisabled();

    act(() => mock.emit('install-progress', 'Downloading Node.js v22.12.0...'));
    expect(q.banner()).toEqual({ kind: 'info', text: 'Downloading Node.js v22.12.0...', spinner: true, busyClass: true });

    // A click on a disabled button starts nothing (clicked as the browser clicks, which sends
    // no click event to a disabled control).
    act(() => q.primary()!.click());
    expect(mock.commands().filter((c) => c === 'save_selections')).toHaveLength(1);

    await act(async () => save.resolve(defaultSettings()));
    await flush();
    expect(q.banner()).toEqual({ kind: 'success', text: 'Companion selections saved.', spinner: false, busyClass: false });
    expect(q.subtitle()).toBe('Step 3 · Connect Zelvane');
    expect(q.primary()).toBeEnabled();
    expect(q.back()).toBeEnabled();
  });

  it('shows a progress event that arrives when nothing runs as an info banner without spinner', async () => {
    const { q, mock } = await renderApp();
    act(() => mock.emit('install-progress', 'Installing uv...'));
    expect(q.banner()).toEqual({ kind: 'info', text: 'Installing uv...', spinner: false, busyClass: false });
    expect(q.primary()).toBeEnabled();
  });

  it('shows a rejected save_selections verbatim in the error banner and stays on step 2', async () => {
    const text = 'invalid args `selections` for command `save_selections`: missing field `companions` at line 1 column 2';
    const { q, clickPrimary } = await renderApp({
      check_claude_desktop: () => installed,
      save_selections: () => reject(text),
    });
    await clickPrimary();
    await clickPrimary();
    await clickPrimary();
    expect(q.banner()).toEqual({ kind: 'error', text, spinner: false, busyClass: false });
    expect(q.subtitle()).toBe('Step 2 · Choose companion MCPs');
    expect(q.primary()).toBeEnabled();
  });

  it('keeps an action message across the step change and clears it with Back', async () => {
    const { q, clickPrimary, clickBack, mock } = await renderApp(walkHandlers);
    await clickPrimary();
    await clickPrimary();
    await clickPrimary(); // save selections -> step 3
    expect(q.subtitle()).toBe('Step 3 · Connect Zelvane');
    expect(q.banner()?.text).toBe('Companion selections saved.');
    const before = mock.commands().length;
    await clickBack();
    expect(q.banner()).toBeNull();
    expect(q.subtitle()).toBe('Step 2 · Choose companion MCPs');
    expect(mock.commands().length).toBe(before);
  });

  it('Back clears an error banner without running a command', async () => {
    const { q, clickPrimary, clickBack, mock } = await renderApp();
    await clickPrimary();
    await clickPrimary();
    expect(q.banner()?.kind).toBe('error');
    const before = mock.commands().length;
    await clickBack();
    expect(q.banner()).toBeNull();
    expect(q.subtitle()).toBeNull();
    expect(mock.commands().length).toBe(before);
  });
});

describe('steps 2 to 5', () => {
  it.each([
    ['sent from its first render', false],
    ['sent before it and handed over', true],
  ])('saves the record loaded at start-up, even when nothing changed (calls %s)', async (_, startupFirst) => {
    const loaded: BrimorSettings = {
      ...defaultSettings(),
      companions: { notebooklm: false, foundry: false, notion: true, obsidian: false },
      managed_server_keys: ['zelvane-ai', 'notion'],
    };
    const { clickPrimary, mock } = await renderApp({ ...walkHandlers, get_selections: () => loaded }, { startupFirst });
    expect(mock.commands()).toEqual(['check_claude_desktop', 'get_selections']);
    await clickPrimary();
    await clickPrimary();
    await clickPrimary();
    expect(mock.calls.find((c) => c.cmd === 'save_selections')!.args).toEqual({ selections: loaded });
  });

  it('sends the defaults when get_selections is refused', async () => {
    const { clickPrimary, mock } = await renderApp({
      ...walkHandlers,
      get_selections: () => reject('Invalid brimor-settings.json: expected value at line 1 column 1'),
    });
    await clickPrimary();
    await clickPrimary();
    await clickPrimary();
    expect(mock.calls.find((c) => c.cmd === 'save_selections')!.args).toEqual({ selections: defaultSettings() });
  });

  it('checks the Zelvane sign-in on entering step 3 and gates on it', async () => {
    const { q, clickPrimary, mock } = await renderApp({ ...walkHandlers, check_zelvane_oauth: () => [false, 'no token'] });
    await clickPrimary();
    await clickPrimary();
    await clickPrimary();
    expect(mock.commands().slice(-2)).toEqual(['save_selections', 'check_zelvane_oauth']);
    await clickPrimary();
    expect(q.banner()?.text).toBe('Connect your Zelvane account before continuing.');
    expect(q.banner()?.kind).toBe('error');
    expect(mock.commands()).not.toContain('save_companion_config');
  });

  it('step 3 writes through save_companion_config and moves to step 4', async () => {
    const { q, clickPrimary, mock } = await renderApp(walkHandlers);
    for (let i = 0; i < 4; i += 1) await clickPrimary();
    expect(q.subtitle()).toBe('Step 4 · Set up companions');
    expect(q.banner()).toEqual({ kind: 'success', text: 'Zelvane MCP configuration saved.', spinner: false, busyClass: false });
    expect(mock.commands().slice(-1)).toEqual(['save_companion_config']);
    expect(mock.commands()).not.toContain('save_zelvane_config');
  });

  it('going back from step 4 to step 3 runs the sign-in check again; a refusal keeps the value', async () => {
    let refuse = false;
    const { q, clickPrimary, clickBack, mock } = await renderApp({
      ...walkHandlers,
      check_zelvane_oauth: () => (refuse ? reject('Failed to read token folder.') : [true, 'ok']),
    });
    for (let i = 0; i < 4; i += 1) await clickPrimary();
    expect(q.subtitle()).toBe('Step 4 · Set up companions');
    refuse = true;
    await clickBack();
    expect(mock.commands().filter((c) => c === 'check_zelvane_oauth')).toHaveLength(2);
    expect(q.banner()).toBeNull();
    // zelvaneConnected stayed true, so the gate still passes.
    await clickPrimary();
    expect(q.subtitle()).toBe('Step 4 · Set up companions');
  });

  it('step 4 with no optional companion passes without readiness and saves the configuration', async () => {
    const { q, clickPrimary, mock } = await renderApp(walkHandlers);
    for (let i = 0; i < 4; i += 1) await clickPrimary();
    const before = mock.commands().length;
    await clickPrimary();
    expect(mock.commands().slice(before)).toEqual(['save_companion_config']);
    expect(q.subtitle()).toBe('Step 5 · Verify setup');
    expect(q.banner()?.text).toBe('Companion MCP configuration saved.');
  });

  it('step 4 with a selected companion that is not ready shows the gate message', async () => {
    const loaded = defaultSettings();
    loaded.companions.foundry = true;
    const { q, clickPrimary, mock } = await renderApp({ ...walkHandlers, get_selections: () => loaded });
    for (let i = 0; i < 4; i += 1) await clickPrimary();
    const before = mock.commands().length;
    await clickPrimary();
    expect(q.banner()).toEqual({
      kind: 'error',
      text: 'Complete setup for each selected companion before continuing.',
      spinner: false,
      busyClass: false,
    });
    expect(mock.commands().length).toBe(before);
    expect(q.subtitle()).toBe('Step 4 · Set up companions');
  });

  it('step 5 refuses Finish without a passing verification', async () => {
    const { q, clickPrimary } = await renderApp(walkHandlers);
    for (let i = 0; i < 5; i += 1) await clickPrimary();
    expect(q.subtitle()).toBe('Step 5 · Verify setup');
    await clickPrimary();
    expect(q.banner()?.text).toBe('Run verification and ensure all checks pass before finishing.');
    expect(q.subtitle()).toBe('Step 5 · Verify setup');
  });
});
