// Steps 2 ("Companions") and 3 ("Zelvane") inside the wizard, over the mock bridge.
import { act, fireEvent, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { defaultSettings } from '../constants';
import { renderApp, walkHandlers } from '../test/app';
import { deferred, reject, type Handler } from '../test/mockBridge';

describe('step 2: Companions', () => {
  it('lists the four optional companions with their texts, authors, logos and links', async () => {
    const { walkTo, container } = await renderApp(walkHandlers);
    await walkTo(2);
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Optional companion MCPs');
    expect(container.querySelector('.card > p.muted')!.textContent).toBe(
      'Select any integrations you want alongside Zelvane. You can change these later from the success screen.',
    );
    const cards = Array.from(container.querySelectorAll<HTMLElement>('article.companion-card'));
    expect(cards.map((c) => c.querySelector('h3')!.textContent)).toEqual(['NotebookLM', 'Foundry VTT', 'Notion', 'Obsidian']);
    expect(cards.map((c) => c.querySelector('.companion-card__author')!.textContent)).toEqual([
      'jacob-bd (notebooklm-mcp-cli, MIT)',
      'adambdooley (foundry-vtt-mcp)',
      'Notion',
      'bitbonsai (mcpvault)',
    ]);
    expect(cards.map((c) => c.querySelector('img')!.getAttribute('src'))).toEqual([
      '/companion-logos/notebooklm.svg',
      '/companion-logos/foundry.svg',
      '/companion-logos/notion.svg',
      '/companion-logos/obsidian.svg',
    ]);
    const foundry = cards[1];
    expect(foundry.querySelector('.companion-card__description')!.textContent).toBe(
      'Read and manage your Foundry world — journals, actors, scenes, and compendiums.',
    );
    expect(foundry.querySelector('.companion-card__why')!.textContent).toBe(
      'Why add this? Let Claude work with your live Foundry campaign data and create in-world content.',
    );
    expect(foundry.querySelector('.companion-card__why strong')).toHaveTextContent('Why add this?');
    const links = Array.from(foundry.querySelectorAll('a'));
    expect(links.map((a) => [a.textContent, a.getAttribute('href'), a.getAttribute('target'), a.getAttribute('rel')])).toEqual([
      ['GitHub — foundry-vtt-mcp', 'https://github.com/adambdooley/foundry-vtt-mcp', '_blank', 'noreferrer'],
      ['Foundry module listing', 'https://foundryvtt.com/packages/foundry-mcp-bridge', '_blank', 'noreferrer'],
    ]);
    for (const card of cards) expect(within(card).getByRole('checkbox')).not.toBeChecked();
    // The card is the checkbox's label, but its name is the companion's, the rest its description.
    const box = within(foundry).getByRole('checkbox');
    expect(box).toHaveAccessibleName('Foundry VTT');
    expect(box).toHaveAccessibleDescription(
      'adambdooley (foundry-vtt-mcp) Read and manage your Foundry world — journals, actors, scenes, and compendiums. ' +
        'Why add this? Let Claude work with your live Foundry campaign data and create in-world content. ' +
        'GitHub — foundry-vtt-mcp Foundry module listing',
    );
  });

  it('toggles only the flag, keeps unsaved toggles across Back, and saves them with Continue', async () => {
    const loaded = { ...defaultSettings(), foundry: { ...defaultSettings().foundry, port: 30001 } };
    const { walkTo, clickBack, clickPrimary, mock, container } = await renderApp({ ...walkHandlers, get_selections: () => loaded });
    await walkTo(2);
    fireEvent.click(screen.getByRole('checkbox', { name: /Notion/ }));
    fireEvent.click(screen.getByRole('checkbox', { name: /Obsidian/ }));
    fireEvent.click(screen.getByRole('checkbox', { name: /Obsidian/ }));
    fireEvent.click(container.querySelectorAll('.companion-card__label')[1]); // anywhere on the Foundry card
    expect(container.querySelectorAll('.companion-card--selected')).toHaveLength(2);
    await clickBack();
    await clickPrimary();
    expect(screen.getByRole('checkbox', { name: /Notion/ })).toBeChecked();
    await clickPrimary();
    const saved = mock.calls.find((c) => c.cmd === 'save_selections')!.args!.selections;
    expect(saved).toEqual({ ...loaded, companions: { notebooklm: false, foundry: true, notion: true, obsidian: false } });
  });

  it('opens a link without toggling the card, and the click goes no further than the link', async () => {
    const { walkTo } = await renderApp(walkHandlers);
    await walkTo(2);
    const seen = vi.fn();
    window.addEventListener('click', seen);
    document.body.addEventListener('click', seen);
    try {
      fireEvent.click(screen.getByRole('link', { name: 'Notion MCP docs' }));
    } finally {
      window.removeEventListener('click', seen);
      document.body.removeEventListener('click', seen);
    }
    expect(seen).not.toHaveBeenCalled();
    expect(screen.getByRole('checkbox', { name: /Notion/ })).not.toBeChecked();
  });
});

describe('step 3: Zelvane', () => {
  const notConnected: Handler = () => [false, 'No OAuth tokens found for https://mcp.zelvane.ai/mcp'];

  async function atStep3(handlers: Record<string, Handler>) {
    const app = await renderApp({ ...walkHandlers, check_zelvane_oauth: notConnected, ...handlers });
    await app.walkTo(3);
    return app;
  }

  it('shows the card, the badge, the connect button and the notice naming app.zelvane.ai', async () => {
    const { container, q } = await atStep3({});
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Zelvane MCP');
    expect(screen.getByText(/^Sign in with your Zelvane account\./).textContent).toBe(
      'Sign in with your Zelvane account. OAuth tokens stay on this computer — no API key required.',
    );
    expect(q.badge()).toHaveTextContent('Not connected');
    expect(q.badge()).toHaveClass('badge--neutral');
    expect(q.button('Connect Zelvane Account')).toHaveClass('btn--primary');
    expect(container.querySelector('.info-notice__content')!.textContent).toBe(
      'Zelvane uses OAuth at app.zelvane.ai. Your credentials are not stored by Brimor — only MCP config is written after a backup is created.',
    );
  });

  it('connects: runtime, browser sign-in, check; then the connected control', async () => {
    let connected = false;
    const { click, mock, q } = await atStep3({
      install_dependencies: () => ({ status: {}, messages: [] }),
      run_zelvane_oauth: () => {
        connected = true;
        return 'OAuth flow completed';
      },
      check_zelvane_oauth: () => [connected, ''],
    });
    const before = mock.calls.length;
    act(() => q.button('Connect Zelvane Account').focus());
    await click('Connect Zelvane Account');
    // The button it replaces had the focus: its replacement takes it.
    expect(document.activeElement).toBe(q.button('Disconnect Zelvane Account'));
    expect(mock.calls.slice(before).map((c) => [c.cmd, c.args])).toEqual([
      ['install_dependencies', { installNotebooklm: false }],
      ['run_zelvane_oauth', {}],
      ['check_zelvane_oauth', {}],
    ]);
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Zelvane account connected.' });
    expect(q.badge()).toHaveTextContent('Connected');
    const row = document.querySelector('.actions-row--status')!;
    expect(within(row as HTMLElement).getByText('Zelvane Account Connected')).toHaveClass('badge--success');
    expect(q.button('Disconnect Zelvane Account')).toHaveClass('btn--ghost');
    expect(mock.commands()).not.toContain('save_companion_config');
  });

  it('a sign-in the check does not confirm is an error and leaves the badge at Not connected', async () => {
    const { click, q } = await atStep3({
      install_dependencies: () => ({ status: {}, messages: [] }),
      run_zelvane_oauth: () => 'OAuth flow completed',
    });
    await click('Connect Zelvane Account');
    expect(q.banner()).toMatchObject({
      kind: 'error',
      text: 'Zelvane sign-in was not detected. Complete login in your browser and try again.',
    });
    expect(q.badge()).toHaveTextContent('Not connected');
  });

  it('shows a rejected sign-in verbatim and runs nothing after it', async () => {
    const text = 'mcp-remote exited with code 1: Error: listen EADDRINUSE 127.0.0.1:3334';
    const { click, mock, q } = await atStep3({
      install_dependencies: () => ({ status: {}, messages: [] }),
      run_zelvane_oauth: () => reject(text),
    });
    const checks = mock.commands().filter((c) => c === 'check_zelvane_oauth').length;
    await click('Connect Zelvane Account');
    expect(q.banner()).toMatchObject({ kind: 'error', text });
    expect(mock.commands().filter((c) => c === 'check_zelvane_oauth')).toHaveLength(checks);
    expect(q.button('Connect Zelvane Account')).toBeEnabled();
  });

  it('disconnects and checks again', async () => {
    let connected = true;
    const { click, mock, q } = await atStep3({
      check_zelvane_oauth: () => [connected, ''],
      disconnect_zelvane_oauth: () => {
        connected = false;
        return null;
      },
    });
    const before = mock.calls.length;
    await click('Disconnect Zelvane Account');
    expect(mock.commands().slice(before)).toEqual(['disconnect_zelvane_oauth', 'check_zelvane_oauth']);
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Zelvane account disconnected.' });
    expect(q.button('Connect Zelvane Account')).toBeEnabled();
  });

  it('disables the control, Back and the primary button while connecting', async () => {
    const signIn = deferred();
    const { q, mock } = await atStep3({
      install_dependencies: () => ({ status: {}, messages: [] }),
      run_zelvane_oauth: () => signIn.promise,
    });
    fireEvent.click(q.button('Connect Zelvane Account'));
    await act(async () => {});
    expect(q.banner()).toMatchObject({ kind: 'info', text: 'Connecting Zelvane account...', spinner: true });
    expect(q.button('Connect Zelvane Account')).toBeDisabled();
    expect(q.primary()).toBeDisabled();
    expect(q.back()).toBeDisabled();
    await act(async () => signIn.resolve('done'));
    expect(mock.commands()).toContain('run_zelvane_oauth');
  });
});
