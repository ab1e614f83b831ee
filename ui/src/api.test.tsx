import { describe, expect, it, vi } from 'vitest';
import { api, BRIDGE_MISSING_TEXT, errorText, invoke, listen } from './api';
import { defaultSettings } from './constants';
import { installMockBridge } from './test/mockBridge';

// Every function of the command layer: [function name, call, command, arguments sent].
const settings = defaultSettings();
const table: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
  ['detectPlatform', () => api.detectPlatform(), 'detect_platform', {}],
  ['checkClaudeDesktop', () => api.checkClaudeDesktop(), 'check_claude_desktop', {}],
  ['installDependencies', () => api.installDependencies(true), 'install_dependencies', { installNotebooklm: true }],
  ['getDependencyStatus', () => api.getDependencyStatus(), 'get_dependency_status', {}],
  ['runZelvaneOauth', () => api.runZelvaneOauth(), 'run_zelvane_oauth', {}],
  ['checkZelvaneOauth', () => api.checkZelvaneOauth(), 'check_zelvane_oauth', {}],
  ['runNotionOauth', () => api.runNotionOauth(), 'run_notion_oauth', {}],
  ['checkNotionOauth', () => api.checkNotionOauth(), 'check_notion_oauth', {}],
  ['getSelections', () => api.getSelections(), 'get_selections', {}],
  ['saveSelections', () => api.saveSelections(settings), 'save_selections', { selections: settings }],
  ['detectObsidianVaults', () => api.detectObsidianVaults(), 'detect_obsidian_vaults', {}],
  ['installFoundryMcp', () => api.installFoundryMcp(), 'install_foundry_mcp', {}],
  ['installFoundryModule', () => api.installFoundryModule(), 'install_foundry_module', {}],
  ['saveCompanionConfig', () => api.saveCompanionConfig(), 'save_companion_config', {}],
  ['saveZelvaneConfig', () => api.saveZelvaneConfig(), 'save_zelvane_config', {}],
  ['disconnectZelvaneOauth', () => api.disconnectZelvaneOauth(), 'disconnect_zelvane_oauth', {}],
  ['disconnectNotionOauth', () => api.disconnectNotionOauth(), 'disconnect_notion_oauth', {}],
  ['disconnectNotebooklmAuth', () => api.disconnectNotebooklmAuth(), 'disconnect_notebooklm_auth', {}],
  ['checkFoundryInstalled', () => api.checkFoundryInstalled(), 'check_foundry_installed', {}],
  ['checkFoundryModuleInstalled', () => api.checkFoundryModuleInstalled(), 'check_foundry_module_installed', {}],
  ['checkFoundryDataDetected', () => api.checkFoundryDataDetected(), 'check_foundry_data_detected', {}],
  ['runNotebooklmLogin', () => api.runNotebooklmLogin(), 'run_notebooklm_login', {}],
  ['checkNotebooklmAuth', () => api.checkNotebooklmAuth(), 'check_notebooklm_auth', {}],
  ['verifySetup', () => api.verifySetup(), 'verify_setup', {}],
  ['getLogs', () => api.getLogs(), 'get_logs', {}],
  ['getLogTail', () => api.getLogTail(1234), 'get_log_tail', { offset: 1234 }],
  ['repairInstallation', () => api.repairInstallation(), 'repair_installation', {}],
  ['removeManagedEntries', () => api.removeManagedEntries(), 'remove_managed_entries', {}],
  ['openClaudeDownload', () => api.openClaudeDownload(), 'open_claude_download', {}],
  ['openExternalUrl', () => api.openExternalUrl('https://example.test/'), 'open_external_url', { url: 'https://example.test/' }],
  ['restartClaudeDesktop', () => api.restartClaudeDesktop(), 'restart_claude_desktop', {}],
  ['openLogsFolder', () => api.openLogsFolder(), 'open_logs_folder', {}],
];

describe('api (command layer)', () => {
  it('has exactly 32 functions, one per command except get_system_info', () => {
    expect(Object.keys(api)).toHaveLength(32);
    expect(table.map(([name]) => name).sort()).toEqual(Object.keys(api).sort());
    expect(table.map(([, , cmd]) => cmd)).not.toContain('get_system_info');
    expect(new Set(table.map(([, , cmd]) => cmd)).size).toBe(32);
  });

  it.each(table)('%s invokes its command with its camelCase argument keys', async (_name, call, cmd, args) => {
    // A pair answers every command: the five whose reply is a pair unpack it.
    const mock = installMockBridge({ [cmd]: () => [true, 'x'] });
    await call();
    expect(mock.calls).toEqual([{ cmd, args }]);
  });

  it('resolves with the parsed JSON reply as it came', async () => {
    const record = { ...defaultSettings(), managed_server_keys: ['zelvane-ai', 'notion'] };
    installMockBridge({ get_selections: () => record });
    await expect(api.getSelections()).resolves.toEqual(record);
  });

  it('unpacks the replies that come as pairs into named fields', async () => {
    installMockBridge({
      check_zelvane_oauth: () => [true, 'Token found for https://zelvane.ai/mcp'],
      check_notion_oauth: () => [false, 'No OAuth tokens found'],
      check_notebooklm_auth: () => [true, 'ok'],
      install_foundry_mcp: () => ['C:/x/dist/index.js', '0.6.2'],
      check_foundry_data_detected: () => [false, null],
    });
    await expect(api.checkZelvaneOauth()).resolves.toEqual({ connected: true, message: 'Token found for https://zelvane.ai/mcp' });
    await expect(api.checkNotionOauth()).resolves.toEqual({ connected: false, message: 'No OAuth tokens found' });
    await expect(api.checkNotebooklmAuth()).resolves.toEqual({ connected: true, message: 'ok' });
    await expect(api.installFoundryMcp()).resolves.toEqual({ indexJs: 'C:/x/dist/index.js', version: '0.6.2' });
    await expect(api.checkFoundryDataDetected()).resolves.toEqual({ detected: false, dataFolder: null });
  });

  it('rejects with the command error text unchanged', async () => {
    const text = 'invalid args `installNotebooklm` for command `install_dependencies`: command install_dependencies missing required key installNotebooklm';
    installMockBridge({ install_dependencies: () => Promise.reject(text) });
    await expect(api.installDependencies(false)).rejects.toBe(text);
  });

  it('turns a bridge that rejects with an Error into its message text', async () => {
    installMockBridge({ verify_setup: () => Promise.reject(new Error('Node.js runtime is not available.')) });
    await expect(api.verifySetup()).rejects.toBe('Node.js runtime is not available.');
  });

  it('rejects with a clear text where no bridge was injected', async () => {
    delete window.__BRIMOR__;
    await expect(api.checkClaudeDesktop()).rejects.toBe(BRIDGE_MISSING_TEXT);
    await expect(invoke('get_selections')).rejects.toBe(BRIDGE_MISSING_TEXT);
    await expect(listen('install-progress', () => {})).rejects.toBe(BRIDGE_MISSING_TEXT);
    expect(BRIDGE_MISSING_TEXT).toMatch(/not available/);
  });

  it('reads the bridge at call time, not at load time', async () => {
    delete window.__BRIMOR__;
    await expect(api.detectPlatform()).rejects.toBe(BRIDGE_MISSING_TEXT);
    installMockBridge({ detect_platform: () => 'windows' });
    await expect(api.detectPlatform()).resolves.toBe('windows');
  });

  it('listen subscribes through the bridge and resolves with its unlisten function', async () => {
    const mock = installMockBridge();
    const handler = vi.fn();
    const unlisten = await listen('install-progress', handler);
    mock.emit('install-progress', 'Downloading Node.js...');
    expect(handler).toHaveBeenCalledWith('Downloading Node.js...');
    unlisten();
    mock.emit('install-progress', 'later');
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('errorText keeps strings verbatim and describes other values', () => {
    expect(errorText('  spaced text  ')).toBe('  spaced text  ');
    expect(errorText(new Error('boom'))).toBe('boom');
    expect(errorText({ code: 1 })).toBe('{"code":1}');
    expect(errorText(undefined)).toBe('undefined');
  });
});
