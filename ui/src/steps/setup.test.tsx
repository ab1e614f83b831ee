// Step 4 ("Companion setup") inside the wizard, over the mock bridge.
import { act, fireEvent, screen, within } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../constants';
import { flush, renderApp, walkHandlers } from '../test/app';
import { deferred, reject, type Handler, type MockBridge } from '../test/mockBridge';
import type { BrimorSettings, DependencyStatus, ObsidianVault, OptionalCompanionId } from '../types';

const deps = (notebooklm_ready: boolean): DependencyStatus => ({
  node_ready: true,
  npx_path: 'C:/Users/u/AppData/Local/ai.tolvenka.brimor/runtime/node/node.exe',
  uv_ready: notebooklm_ready,
  uv_path: null,
  notebooklm_ready,
  notebooklm_mcp_path: null,
  nlm_path: null,
  details: [],
});

const DATA_FOLDER = 'C:\\Users\\u\\AppData\\Local\\FoundryVTT\\Data';

/** The refresh's commands answering "nothing set up yet". */
const setupHandlers: Record<string, Handler> = {
  get_dependency_status: () => deps(false),
  check_notebooklm_auth: () => [false, 'not logged in'],
  check_notion_oauth: () => [false, 'No OAuth tokens found'],
  check_foundry_installed: () => false,
  check_foundry_module_installed: () => false,
  check_foundry_data_detected: () => [true, DATA_FOLDER],
  detect_obsidian_vaults: () => [],
  install_dependencies: () => ({ status: deps(true), messages: [] }),
};

function record(companions: OptionalCompanionId[], patch: (s: BrimorSettings) => void = () => {}): BrimorSettings {
  const s = defaultSettings();
  for (const id of companions) s.companions[id] = true;
  patch(s);
  return s;
}

async function atStep4(settings: BrimorSettings, handlers: Record<string, Handler> = {}) {
  const app = await renderApp({ ...walkHandlers, ...setupHandlers, get_selections: () => settings, ...handlers });
  await app.walkTo(4);
  // Commands since the step was entered (after step 3's write).
  const since = app.mock.commands().lastIndexOf('save_companion_config') + 1;
  const section = (name: string) => screen.getByRole('region', { name });
  const saves = () => app.mock.calls.filter((c) => c.cmd === 'save_selections').map((c) => c.args!.selections as BrimorSettings);
  return { ...app, refreshed: () => app.mock.commands().slice(since), section, saves };
}

const REFRESH_ALL = [
  'get_dependency_status',
  'check_notebooklm_auth',
  'check_notion_oauth',
  'check_foundry_installed',
  'check_foundry_module_installed',
  'check_foundry_data_detected',
  'detect_obsidian_vaults',
];
const refreshCommands = new Set(REFRESH_ALL);

const count = (mock: MockBridge, cmd: string) => mock.commands().filter((c) => c === cmd).length;

describe('step 4: the body', () => {
  it('with no optional companion says so, runs no refresh and lets Save & Continue pass', async () => {
    const { refreshed, q, clickPrimary } = await atStep4(record([]));
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Companion setup');
    expect(screen.getByText('No optional companions selected. Continue to verify Zelvane only.')).toHaveClass('muted');
    expect(refreshed()).toEqual([]);
    await clickPrimary();
    expect(q.subtitle()).toBe('Step 5 · Verify setup');
  });

  it('shows one section per selected companion in the order NotebookLM, Notion, Foundry VTT, Obsidian', async () => {
    const { container } = await atStep4(record(['obsidian', 'foundry', 'notion', 'notebooklm']));
    expect(Array.from(container.querySelectorAll('section.companion-setup-card > h3')).map((h) => h.textContent)).toEqual([
      'NotebookLM',
      'Notion',
      'Foundry VTT',
      'Obsidian',
    ]);
  });
});

describe('step 4: the refresh', () => {
  it('runs its steps in order when the panel is shown', async () => {
    const { refreshed } = await atStep4(record(['notebooklm', 'foundry', 'notion', 'obsidian']), {
      get_dependency_status: () => deps(true),
    });
    expect(refreshed()).toEqual(REFRESH_ALL);
  });

  it('skips the NotebookLM sign-in check while its tools are missing, and the Foundry and vault steps when not chosen', async () => {
    const { refreshed } = await atStep4(record(['notion']));
    expect(refreshed()).toEqual(['get_dependency_status', 'check_notion_oauth']);
  });

  it('counts a rejected NotebookLM sign-in check as not signed in and goes on', async () => {
    const { refreshed, section } = await atStep4(record(['notebooklm', 'notion']), {
      get_dependency_status: () => deps(true),
      check_notebooklm_auth: () => reject('nlm.exe not found'),
      check_notion_oauth: () => [true, ''],
    });
    expect(refreshed()).toEqual(['get_dependency_status', 'check_notebooklm_auth', 'check_notion_oauth']);
    expect(within(section('NotebookLM')).getByRole('button', { name: 'Connect Google / NotebookLM' })).toBeEnabled();
    expect(within(section('Notion')).getByText('Notion Connected')).toBeInTheDocument();
  });

  it.each([
    ['get_dependency_status', ['get_dependency_status']],
    ['check_notion_oauth', ['get_dependency_status', 'check_notion_oauth']],
    ['check_foundry_installed', ['get_dependency_status', 'check_notion_oauth', 'check_foundry_installed']],
    ['check_foundry_data_detected', REFRESH_ALL.slice(0, 6).filter((c) => c !== 'check_notebooklm_auth')],
  ])('ends silently at a rejected %s, keeping what it set', async (failing, expected) => {
    const { refreshed, q, section } = await atStep4(record(['foundry', 'obsidian']), {
      check_foundry_installed: () => true,
      [failing]: () => reject('Access is denied. (os error 5)'),
    });
    expect(refreshed()).toEqual(expected);
    // The banner stays as step 3's write left it.
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Zelvane MCP configuration saved.' });
    expect(q.primary()).toBeEnabled();
    const serverShown = within(section('Foundry VTT')).queryByText('MCP server installed');
    expect(serverShown !== null).toBe(expected.length > 3);
  });

  it('runs again when the stored Foundry version, the saved vaults or the listed vaults change, and not otherwise', async () => {
    const { mock, section, click } = await atStep4(record(['foundry', 'obsidian']), {
      install_foundry_mcp: () => ['C:/x/dist/index.js', '0.6.2'],
      check_foundry_module_installed: () => true,
    });
    const runs = () => count(mock, 'get_dependency_status');
    expect(runs()).toBe(1);
    const foundry = section('Foundry VTT');
    fireEvent.click(within(foundry).getByRole('checkbox'));
    fireEvent.input(within(foundry).getByLabelText('Bridge port'), { target: { value: '30000' } });
    fireEvent.input(within(foundry).getByLabelText(/Bridge host/), { target: { value: 'foundry.lan' } });
    await flush();
    expect(runs()).toBe(1);
    await click('Install Foundry MCP Server'); // stores version 0.6.2
    expect(runs()).toBe(2);
    const obsidian = section('Obsidian');
    fireEvent.input(within(obsidian).getByLabelText('Add vault path manually'), { target: { value: 'D:/Lore' } });
    await click('Add Vault'); // one more listed vault
    expect(runs()).toBe(3);
    await click('Save Vault Connections'); // one more saved vault
    expect(runs()).toBe(4);
    await click('Detect Vaults'); // back to no listed vault
    expect(runs()).toBe(5);
  });

  it('stops when the step is left', async () => {
    const pending = deferred();
    const { mock, clickBack } = await atStep4(record(['foundry']), { get_dependency_status: () => pending.promise });
    await clickBack();
    await act(async () => pending.resolve(deps(false)));
    await flush();
    expect(mock.commands()).not.toContain('check_notion_oauth');
  });
});

describe('step 4: readiness and the gate', () => {
  const GATE = 'Complete setup for each selected companion before continuing.';
  const acknowledged = (s: BrimorSettings) => void (s.foundry.checklist_acknowledged = true);
  const oneVault = (s: BrimorSettings) => void s.obsidian.vaults.push({ path: 'C:/Vaults/Lore', name: 'Lore' });

  it.each<[string, OptionalCompanionId, (s: BrimorSettings) => void, Record<string, Handler>, boolean]>([
    ['NotebookLM installed and signed in', 'notebooklm', () => {}, { get_dependency_status: () => deps(true), check_notebooklm_auth: () => [true, 'ok'] }, true],
    ['NotebookLM installed, not signed in', 'notebooklm', () => {}, { get_dependency_status: () => deps(true) }, false],
    ['NotebookLM not installed', 'notebooklm', () => {}, { check_notebooklm_auth: () => [true, 'ok'] }, false],
    ['Notion connected', 'notion', () => {}, { check_notion_oauth: () => [true, ''] }, true],
    ['Notion not connected', 'notion', () => {}, {}, false],
    ['Foundry server, module and acknowledgement', 'foundry', acknowledged, { check_foundry_installed: () => true, check_foundry_module_installed: () => true }, true],
    ['Foundry without the acknowledgement', 'foundry', () => {}, { check_foundry_installed: () => true, check_foundry_module_installed: () => true }, false],
    ['Foundry without the module', 'foundry', acknowledged, { check_foundry_installed: () => true }, false],
    ['Obsidian with a saved vault', 'obsidian', oneVault, {}, true],
    ['Obsidian with detected vaults checked but none saved', 'obsidian', () => {}, {
      detect_obsidian_vaults: (): ObsidianVault[] => [{ id: 'a', path: 'C:/Vaults/Lore', name: 'Lore', exists: true }],
    }, false],
  ])('%s', async (_what, id, patch, handlers, ready) => {
    const { clickPrimary, q } = await atStep4(record([id], patch), { check_foundry_installed: () => true, ...handlers });
    await clickPrimary();
    if (ready) {
      expect(q.subtitle()).toBe('Step 5 · Verify setup');
      expect(q.banner()).toMatchObject({ kind: 'success', text: 'Companion MCP configuration saved.' });
    } else {
      expect(q.subtitle()).toBe('Step 4 · Set up companions');
      expect(q.banner()).toMatchObject({ kind: 'error', text: GATE });
    }
  });

  it('keeps the readiness when the step is left and the gate counts only selected companions', async () => {
    const { clickPrimary, clickBack, q } = await atStep4(record(['notion']), { check_notion_oauth: () => [true, ''] });
    await clickBack();
    await clickPrimary();
    await clickPrimary();
    expect(q.subtitle()).toBe('Step 5 · Verify setup');
  });
});

describe('step 4: NotebookLM', () => {
  it('disables Connect until the tools are installed, then shows the badge', async () => {
    const { section, click, q, mock } = await atStep4(record(['notebooklm']));
    const nlm = section('NotebookLM');
    expect(within(nlm).getByRole('button', { name: 'Connect Google / NotebookLM' })).toBeDisabled();
    await click('Install / Repair NotebookLM MCP');
    expect(mock.calls.find((c) => c.cmd === 'install_dependencies')!.args).toEqual({ installNotebooklm: true });
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'NotebookLM MCP installed.' });
    expect(within(nlm).getByText('NotebookLM MCP installed')).toHaveClass('badge--success');
    expect(q.queryButton('Install / Repair NotebookLM MCP')).toBeNull();
    expect(within(nlm).getByRole('button', { name: 'Connect Google / NotebookLM' })).toBeEnabled();
  });

  it('connects and writes the configuration only when the login is confirmed', async () => {
    let valid = false;
    const { click, q, mock } = await atStep4(record(['notebooklm']), {
      get_dependency_status: () => deps(true),
      run_notebooklm_login: () => 'Login finished',
      check_notebooklm_auth: () => [valid, ''],
      disconnect_notebooklm_auth: () => null,
    });
    await click('Connect Google / NotebookLM');
    expect(q.banner()).toMatchObject({ kind: 'error', text: 'NotebookLM login was not detected.' });
    const writes = count(mock, 'save_companion_config');
    valid = true;
    await click('Connect Google / NotebookLM');
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'NotebookLM login looks valid.' });
    expect(count(mock, 'save_companion_config')).toBe(writes + 1);
    expect(screen.getByText('Google / NotebookLM Connected')).toBeInTheDocument();
    valid = false;
    await click('Disconnect Google / NotebookLM');
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'NotebookLM disconnected.' });
    expect(mock.commands().slice(-2)).toEqual(['disconnect_notebooklm_auth', 'check_notebooklm_auth']);
    expect(q.button('Connect Google / NotebookLM')).toBeEnabled();
  });
});

describe('step 4: Notion', () => {
  it('connects, stores connected and writes; disconnecting leaves the stored flag', async () => {
    let connected = false;
    const { click, q, mock, saves, clickBack, clickPrimary, section } = await atStep4(record(['notion']), {
      run_notion_oauth: () => {
        connected = true;
        return 'OAuth flow completed';
      },
      check_notion_oauth: () => [connected, ''],
      disconnect_notion_oauth: () => {
        connected = false;
        return null;
      },
    });
    expect(within(section('Notion')).getByText(/^Connect via official Notion MCP OAuth\./).textContent).toBe(
      'Connect via official Notion MCP OAuth. Claude Pro or Max may be required for OAuth MCP servers.',
    );
    const before = mock.calls.length;
    await click('Connect Notion');
    expect(mock.commands().slice(before)).toEqual([
      'install_dependencies',
      'run_notion_oauth',
      'check_notion_oauth',
      'save_selections',
      'save_companion_config',
    ]);
    expect(saves().at(-1)!.notion).toEqual({ connected: true });
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Notion connected.' });
    await click('Disconnect Notion');
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Notion disconnected.' });
    expect(q.button('Connect Notion')).toBeEnabled();
    // The page's record still says connected: the next save of step 2 carries it.
    await clickBack();
    await clickBack();
    await clickPrimary();
    expect(saves().at(-1)!.notion).toEqual({ connected: true });
  });

  it('fails with its text when the sign-in is not confirmed, changing nothing in the record', async () => {
    const { click, q, saves } = await atStep4(record(['notion']), { run_notion_oauth: () => 'done' });
    const n = saves().length;
    await click('Connect Notion');
    expect(q.banner()).toMatchObject({ kind: 'error', text: 'Notion OAuth was not detected.' });
    expect(saves()).toHaveLength(n);
  });
});

describe('step 4: Foundry VTT', () => {
  it('shows the checklist, the data folder and both install buttons', async () => {
    const { section, container } = await atStep4(record(['foundry']));
    const foundry = section('Foundry VTT');
    const items = Array.from(foundry.querySelectorAll('ol.checklist > li')).map((li) => li.textContent);
    expect(items).toEqual([
      '○ MCP server installed on this computer',
      `✓ Foundry VTT data folder detected (${DATA_FOLDER})`,
      '○ Foundry MCP Bridge module installed in Foundry',
      'Enable the bridge in Module Management for each world you want connected, then launch that world with Foundry running',
    ]);
    expect(foundry.querySelector('.checklist strong')).toHaveTextContent('Module Management');
    expect(within(foundry).getByRole('button', { name: 'Install Foundry MCP Server' })).toBeEnabled();
    expect(within(foundry).getByRole('button', { name: 'Install Foundry Module' })).toBeEnabled();
    expect(container.querySelector('.error-text')).toBeNull();
    expect(foundry.querySelector('details')).not.toHaveAttribute('open');
    expect(foundry.querySelector('summary')).toHaveTextContent('Advanced — hosted Foundry');
  });

  it('without a data folder marks it open, disables the module button and shows the hint', async () => {
    const { section } = await atStep4(record(['foundry']), { check_foundry_data_detected: () => [false, null] });
    const foundry = section('Foundry VTT');
    expect(foundry.querySelectorAll('ol.checklist > li')[1].textContent).toBe('○ Foundry VTT data folder detected');
    expect(within(foundry).getByRole('button', { name: 'Install Foundry Module' })).toBeDisabled();
    expect(within(foundry).getByText('Install Foundry VTT and launch it once before installing the MCP Bridge module.')).toHaveClass(
      'muted',
      'error-text',
    );
  });

  /** A server that the check finds once it is installed. */
  function foundryServer() {
    let installed = false;
    return {
      check_foundry_installed: () => installed,
      install_foundry_mcp: () => {
        installed = true;
        return ['C:/x/dist/index.js', '0.6.2'];
      },
    };
  }

  it('installs the server, stores its version and writes the configuration', async () => {
    const { click, q, mock, saves, section } = await atStep4(record(['foundry']), foundryServer());
    const before = mock.calls.length;
    await click('Install Foundry MCP Server');
    // The stored version starts a new refresh, whose checks may come in between.
    expect(mock.commands().slice(before).filter((c) => !refreshCommands.has(c))).toEqual([
      'install_dependencies',
      'install_foundry_mcp',
      'save_selections',
      'save_companion_config',
    ]);
    expect(saves().at(-1)!.foundry.version).toBe('0.6.2');
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Foundry MCP server v0.6.2 installed and configured.' });
    const foundry = section('Foundry VTT');
    expect(within(foundry).getByText('MCP server installed')).toHaveClass('badge--success');
    expect(foundry.querySelector('ol.checklist > li')!.textContent).toBe('✓ MCP server installed on this computer');
  });

  it('keeps the server shown as installed when the configuration write after it fails', async () => {
    const text = 'Failed to parse Claude config: expected value at line 1 column 1';
    const { click, q, section, mock } = await atStep4(record(['foundry']), foundryServer());
    mock.handlers.save_companion_config = () => reject(text);
    await click('Install Foundry MCP Server');
    expect(q.banner()).toMatchObject({ kind: 'error', text });
    expect(within(section('Foundry VTT')).getByText('MCP server installed')).toBeInTheDocument();
  });

  it("installs the module and shows the command's reply as the result", async () => {
    const reply = 'Foundry MCP Bridge module v0.6.2 installed to C:\\Users\\u\\AppData\\Local\\FoundryVTT\\Data\\modules\\foundry-mcp-bridge';
    const { click, q, section } = await atStep4(record(['foundry']), { install_foundry_module: () => reply });
    await click('Install Foundry Module');
    expect(q.banner()).toMatchObject({ kind: 'success', text: reply });
    expect(within(section('Foundry VTT')).getByText('Foundry module installed')).toBeInTheDocument();
  });

  it('saves the acknowledgement at once, without the busy flag or a banner', async () => {
    const { section, q, saves, mock } = await atStep4(record(['foundry']));
    const n = saves().length;
    const box = within(section('Foundry VTT')).getByRole('checkbox', {
      name: 'I understand the Foundry MCP Bridge module must be enabled per world',
    });
    fireEvent.click(box);
    expect(q.primary()).toBeEnabled();
    await flush();
    expect(saves()).toHaveLength(n + 1);
    expect(saves().at(-1)!.foundry.checklist_acknowledged).toBe(true);
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Zelvane MCP configuration saved.' });
    expect(box).toBeChecked();
    expect(mock.commands().at(-1)).toBe('save_selections');
  });

  it.each([
    ['Foundry VTT', 'I understand the Foundry MCP Bridge module must be enabled per world', false],
    ['Obsidian', 'Use mcpvault (uncheck for filesystem server fallback)', true],
  ])('a refused save of the %s box is shown in the error banner and the box shows what is stored', async (name, label, stored) => {
    const text = 'Failed to write brimor-settings.json: disk full';
    const { section, q, mock, saves } = await atStep4(record(['foundry', 'obsidian']), { detect_obsidian_vaults: () => [] });
    mock.handlers.save_selections = () => reject(text);
    const box = within(section(name)).getByRole('checkbox', { name: label });
    expect((box as HTMLInputElement).checked).toBe(stored);
    fireEvent.click(box);
    await flush();
    expect(q.banner()).toMatchObject({ kind: 'error', text });
    expect((box as HTMLInputElement).checked).toBe(stored);
    // The next save of the whole record carries the stored value, not the refused one.
    mock.handlers.save_selections = (a) => a.selections;
    fireEvent.input(within(section('Foundry VTT')).getByLabelText(/Bridge host/), { target: { value: 'h' } });
    fireEvent.click(within(section('Foundry VTT')).getByRole('checkbox', { name: /must be enabled per world/ }));
    await flush();
    const last = saves().at(-1)!;
    expect(last.obsidian.prefer_mcpvault).toBe(name === 'Obsidian' ? stored : true);
    expect(last.foundry.host).toBe('h');
  });

  it.each([
    ['empty', '', 31415],
    ['0', '0', 31415],
    ['not a number', 'abc', 31415],
    ['above the range', '70000', 31415],
    ['negative', '-5', 31415],
    ['not whole', '3.5', 31415],
    ['the highest port', '65535', 65535],
    ['the lowest port', '1', 1],
    ['a port', '30000', 30000],
  ])('the port field %s stores %s → %i, only in the page until the next save', async (_what, typed, stored) => {
    const { section, saves } = await atStep4(record(['foundry'], (s) => void (s.foundry.port = 40000)));
    const foundry = section('Foundry VTT');
    const port = within(foundry).getByLabelText('Bridge port') as HTMLInputElement;
    expect(port.value).toBe('40000');
    const n = saves().length;
    fireEvent.input(port, { target: { value: typed } });
    fireEvent.input(within(foundry).getByLabelText(/Bridge host/), { target: { value: 'foundry.example.net' } });
    await flush();
    expect(saves()).toHaveLength(n);
    fireEvent.click(within(foundry).getByRole('checkbox'));
    await flush();
    expect(saves().at(-1)!.foundry).toMatchObject({ host: 'foundry.example.net', port: stored, mode: 'local' });
    // Leaving the field shows what is stored.
    act(() => port.focus());
    act(() => port.blur());
    expect(port.value).toBe(String(stored));
  });
});

describe('step 4: Obsidian vaults', () => {
  const detected: ObsidianVault[] = [
    { id: 'b1', path: 'C:\\Users\\u\\Documents\\Campaign', name: 'Campaign', exists: true },
    { id: 'c2', path: 'D:\\Old', name: 'Old', exists: false },
  ];

  const rows = (el: HTMLElement) =>
    Array.from(el.querySelectorAll<HTMLLabelElement>('.vault-list__row')).map((r) => [
      r.querySelector('.vault-list__name')!.textContent,
      r.querySelector('.vault-list__path')!.textContent,
      r.querySelector('input')!.checked,
    ]);

  it('lists detected vaults and, with none saved, selects the ones that exist', async () => {
    const { section, container } = await atStep4(record(['obsidian']), { detect_obsidian_vaults: () => detected });
    const obsidian = section('Obsidian');
    expect(obsidian.querySelector('p.muted')!.textContent).toBe(
      'Select vaults to connect via mcpvault (filesystem fallback if mcpvault is unavailable). Back up your vault before enabling write tools.',
    );
    expect(rows(obsidian)).toEqual([
      ['Campaign', 'C:\\Users\\u\\Documents\\Campaign', true],
      ['Old (missing)', 'D:\\Old', false],
    ]);
    expect(within(obsidian).getByLabelText('Add vault path manually')).toHaveAttribute('placeholder', '/Users/you/Documents/MyVault');
    expect(container.querySelector('.vault-list__path')).not.toBeNull();
  });

  it('keeps the saved selection when vaults are already saved', async () => {
    const { section } = await atStep4(
      record(['obsidian'], (s) => void s.obsidian.vaults.push({ path: 'D:\\Old', name: 'Old' })),
      { detect_obsidian_vaults: () => detected },
    );
    expect(rows(section('Obsidian')).map((r) => r[2])).toEqual([false, true]);
  });

  it('adds vaults by hand: name after the last slash, the whole text without one', async () => {
    const { section, click } = await atStep4(record(['obsidian']));
    const obsidian = section('Obsidian');
    const field = within(obsidian).getByLabelText('Add vault path manually') as HTMLInputElement;
    expect(q(obsidian, 'Add Vault')).toBeDisabled();
    fireEvent.input(field, { target: { value: '   ' } });
    expect(q(obsidian, 'Add Vault')).toBeDisabled();
    for (const path of ['  /Users/you/Documents/MyVault ', 'C:\\Users\\u\\Vaults\\Lore', '/srv/notes/']) {
      fireEvent.input(field, { target: { value: path } });
      await click('Add Vault');
    }
    expect(field.value).toBe('');
    expect(rows(obsidian)).toEqual([
      ['MyVault', '/Users/you/Documents/MyVault', true],
      ['C:\\Users\\u\\Vaults\\Lore', 'C:\\Users\\u\\Vaults\\Lore', true],
      ['', '/srv/notes/', true],
    ]);
  });

  it('lists a path added twice twice, with one checkbox state, and saves it once', async () => {
    const { section, click, saves, q: app } = await atStep4(record(['obsidian']), { detect_obsidian_vaults: () => detected });
    const obsidian = section('Obsidian');
    const field = within(obsidian).getByLabelText('Add vault path manually');
    fireEvent.input(field, { target: { value: 'C:\\Users\\u\\Documents\\Campaign' } });
    await click('Add Vault');
    expect(rows(obsidian).map((r) => r[2])).toEqual([true, false, true]);
    fireEvent.click(obsidian.querySelectorAll('.vault-list__row input')[2]);
    expect(rows(obsidian).map((r) => r[2])).toEqual([false, false, false]);
    expect(q(obsidian, 'Save Vault Connections')).toBeDisabled();
    fireEvent.click(obsidian.querySelectorAll('.vault-list__row input')[0]);
    fireEvent.click(obsidian.querySelectorAll('.vault-list__row input')[1]);
    await click('Save Vault Connections');
    expect(saves().at(-1)!.obsidian.vaults).toEqual([
      { path: 'C:\\Users\\u\\Documents\\Campaign', name: 'Campaign' },
      { path: 'D:\\Old', name: 'Old' },
    ]);
    expect(app.banner()).toMatchObject({ kind: 'success', text: 'Done.' });
  });

  it('after Detect Vaults a hand-added path is no longer listed but still saved, without a name', async () => {
    let found: ObsidianVault[] = [];
    const { section, click, saves, q: app, mock } = await atStep4(record(['obsidian']), { detect_obsidian_vaults: () => found });
    const obsidian = section('Obsidian');
    fireEvent.input(within(obsidian).getByLabelText('Add vault path manually'), { target: { value: 'E:/Lore' } });
    await click('Add Vault');
    found = detected;
    await click('Detect Vaults');
    expect(app.banner()).toMatchObject({ kind: 'success', text: 'Vault list refreshed.' });
    expect(rows(obsidian).map((r) => r[1])).toEqual(['C:\\Users\\u\\Documents\\Campaign', 'D:\\Old']);
    expect(rows(obsidian).map((r) => r[2])).toEqual([false, false]);
    fireEvent.click(obsidian.querySelectorAll('.vault-list__row input')[0]);
    const before = mock.calls.length;
    await click('Save Vault Connections');
    const after = mock.commands().slice(before);
    expect(after.filter((c) => c.startsWith('save_'))).toEqual(['save_selections', 'save_companion_config']);
    expect(saves().at(-1)!.obsidian.vaults).toEqual([
      { path: 'E:/Lore' },
      { path: 'C:\\Users\\u\\Documents\\Campaign', name: 'Campaign' },
    ]);
  });

  it('keeps a per-vault server choice already stored for a path', async () => {
    const { click, saves } = await atStep4(
      record(['obsidian'], (s) => void s.obsidian.vaults.push({ path: 'D:\\Old', name: 'Old', use_mcpvault: false })),
      { detect_obsidian_vaults: () => detected },
    );
    await click('Save Vault Connections');
    expect(saves().at(-1)!.obsidian.vaults).toEqual([{ path: 'D:\\Old', name: 'Old', use_mcpvault: false }]);
  });

  it('saves the mcpvault choice at once', async () => {
    const { section, saves } = await atStep4(record(['obsidian']));
    fireEvent.click(within(section('Obsidian')).getByRole('checkbox', { name: 'Use mcpvault (uncheck for filesystem server fallback)' }));
    await flush();
    expect(saves().at(-1)!.obsidian.prefer_mcpvault).toBe(false);
  });

  it('while an action runs, leaves the checkboxes, fields and Add Vault enabled and disables the rest', async () => {
    const pending = deferred();
    const { section, q: app } = await atStep4(record(['obsidian', 'foundry']), {
      detect_obsidian_vaults: () => detected,
      install_foundry_mcp: () => pending.promise,
    });
    fireEvent.click(app.button('Install Foundry MCP Server'));
    await flush();
    const obsidian = section('Obsidian');
    const foundry = section('Foundry VTT');
    fireEvent.input(within(obsidian).getByLabelText('Add vault path manually'), { target: { value: 'E:/Lore' } });
    expect(q(obsidian, 'Add Vault')).toBeEnabled();
    for (const name of ['Detect Vaults', 'Save Vault Connections']) expect(q(obsidian, name)).toBeDisabled();
    for (const name of ['Install Foundry MCP Server', 'Install Foundry Module']) expect(q(foundry, name)).toBeDisabled();
    for (const box of screen.getAllByRole('checkbox')) expect(box).toBeEnabled();
    expect(within(foundry).getByLabelText('Bridge port')).toBeEnabled();
    expect(app.primary()).toBeDisabled();
    expect(app.back()).toBeDisabled();
    pending.reject('HTTP 403 rate limited');
    await flush();
    expect(app.banner()).toMatchObject({ kind: 'error', text: 'HTTP 403 rate limited' });
  });
});

function q(el: HTMLElement, name: string) {
  return within(el).getByRole('button', { name });
}
