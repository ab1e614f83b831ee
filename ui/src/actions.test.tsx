import { describe, expect, it, vi } from 'vitest';
import { primaryAction } from './actions';
import { defaultSettings } from './constants';
import { installMockBridge, reject } from './test/mockBridge';

const written = { config_path: 'C:/Users/u/AppData/Roaming/Claude/claude_desktop_config.json', backup_path: null, created: false };

describe('primary actions', () => {
  it('steps 0, 1, 5 and 6 run no command', () => {
    for (const step of [0, 1, 5, 6]) expect(primaryAction(step, defaultSettings(), vi.fn())).toBeNull();
  });

  it('step 2 saves the whole record and moves to step 3', async () => {
    const mock = installMockBridge({ save_selections: (a) => a.selections });
    const settings = defaultSettings();
    settings.companions.notion = true;
    const setStep = vi.fn();
    const action = primaryAction(2, settings, setStep)!;
    expect(action.text).toBe('Saving companion selections...');
    await expect(action.run()).resolves.toBe('Companion selections saved.');
    expect(mock.calls).toEqual([{ cmd: 'save_selections', args: { selections: settings } }]);
    expect(setStep).toHaveBeenCalledWith(3);
  });

  it('step 3 writes the full managed set through save_companion_config', async () => {
    const mock = installMockBridge({ save_companion_config: () => written });
    const setStep = vi.fn();
    const action = primaryAction(3, defaultSettings(), setStep)!;
    expect(action.text).toBe('Saving Zelvane configuration...');
    await expect(action.run()).resolves.toBe('Zelvane MCP configuration saved.');
    expect(mock.commands()).toEqual(['save_companion_config']);
    expect(setStep).toHaveBeenCalledWith(4);
  });

  it('step 4 without Foundry only saves the configuration', async () => {
    const mock = installMockBridge({ save_companion_config: () => written });
    const settings = defaultSettings();
    settings.companions.notion = true;
    const setStep = vi.fn();
    const action = primaryAction(4, settings, setStep)!;
    expect(action.text).toBe('Saving companion configuration...');
    await expect(action.run()).resolves.toBe('Companion MCP configuration saved.');
    expect(mock.commands()).toEqual(['save_companion_config']);
    expect(setStep).toHaveBeenCalledWith(5);
  });

  it('step 4 with Foundry already installed checks and saves only', async () => {
    const mock = installMockBridge({ check_foundry_installed: () => true, save_companion_config: () => written });
    const settings = defaultSettings();
    settings.companions.foundry = true;
    await primaryAction(4, settings, vi.fn())!.run();
    expect(mock.commands()).toEqual(['check_foundry_installed', 'save_companion_config']);
  });

  it('step 4 with Foundry missing installs the runtime and the server first', async () => {
    const mock = installMockBridge({
      check_foundry_installed: () => false,
      install_dependencies: () => ({ status: {}, messages: [] }),
      install_foundry_mcp: () => ['C:/x/index.js', '0.6.2'],
      save_companion_config: () => written,
    });
    const settings = defaultSettings();
    settings.companions.foundry = true;
    const before = structuredClone(settings);
    await primaryAction(4, settings, vi.fn())!.run();
    expect(mock.calls).toEqual([
      { cmd: 'check_foundry_installed', args: {} },
      { cmd: 'install_dependencies', args: { installNotebooklm: false } },
      { cmd: 'install_foundry_mcp', args: {} },
      { cmd: 'save_companion_config', args: {} },
    ]);
    // The installed version is not copied into the settings.
    expect(settings).toEqual(before);
  });

  it('a failing command ends the action there and the step does not change', async () => {
    const mock = installMockBridge({
      check_foundry_installed: () => false,
      install_dependencies: () => reject('Failed to download Node.js: HTTP 404'),
    });
    const settings = defaultSettings();
    settings.companions.foundry = true;
    const setStep = vi.fn();
    await expect(primaryAction(4, settings, setStep)!.run()).rejects.toBe('Failed to download Node.js: HTTP 404');
    expect(mock.commands()).toEqual(['check_foundry_installed', 'install_dependencies']);
    expect(setStep).not.toHaveBeenCalled();
  });
});
