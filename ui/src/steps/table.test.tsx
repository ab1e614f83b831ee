// Every step's frame, gate and primary action, as one table over the step list.
import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../constants';
import { installMockBridge, reject, type Handler } from '../test/mockBridge';
import type { BrimorSettings, OptionalCompanionId, VerifyReport } from '../types';
import { STEP_COUNT, stepNames, steps, type WizardState } from '.';

function state(patch: Partial<WizardState> = {}): WizardState {
  return { claudeStatus: null, zelvaneConnected: null, settings: defaultSettings(), readiness: {}, verifyReport: null, ...patch };
}

function withCompanions(...ids: OptionalCompanionId[]): BrimorSettings {
  const s = defaultSettings();
  for (const id of ids) s.companions[id] = true;
  return s;
}

const claude = (installed: boolean) => ({ installed, config_path: null, download_url: 'https://claude.ai/download' });
const report = (all_passed: boolean): VerifyReport => ({ all_passed, checks: [], config_path: null });
const written = { config_path: 'C:/Users/u/AppData/Roaming/Claude/claude_desktop_config.json', backup_path: null, created: false };

const CLAUDE_GATE = 'Claude Desktop must be installed before continuing.';
const ZELVANE_GATE = 'Connect your Zelvane account before continuing.';
const COMPANIONS_GATE = 'Complete setup for each selected companion before continuing.';
const VERIFY_GATE = 'Run verification and ensure all checks pass before finishing.';

interface Row {
  name: string;
  subtitle: string;
  back: boolean;
  label: string | null;
  /** Gate cases: the state and the message (null: passes). */
  gate: Array<[Partial<WizardState>, string | null]>;
  /** The action's info text and result, or null for a step that only moves on. */
  action: { text: string; done: string } | null;
}

const table: Row[] = [
  { name: 'Welcome', subtitle: '', back: false, label: 'Get Started', gate: [[{}, null]], action: null },
  {
    name: 'Claude Desktop',
    subtitle: 'Step 1 · Install Claude Desktop',
    back: true,
    label: 'Continue',
    gate: [
      [{}, CLAUDE_GATE],
      [{ claudeStatus: claude(false) }, CLAUDE_GATE],
      [{ claudeStatus: claude(true) }, null],
    ],
    action: null,
  },
  {
    name: 'Companions',
    subtitle: 'Step 2 · Choose companion MCPs',
    back: true,
    label: 'Continue',
    gate: [[{}, null]],
    action: { text: 'Saving companion selections...', done: 'Companion selections saved.' },
  },
  {
    name: 'Zelvane',
    subtitle: 'Step 3 · Connect Zelvane',
    back: true,
    label: 'Save & Continue',
    gate: [
      [{}, ZELVANE_GATE],
      [{ zelvaneConnected: false }, ZELVANE_GATE],
      [{ zelvaneConnected: 'true' as unknown as boolean }, ZELVANE_GATE],
      [{ zelvaneConnected: true }, null],
    ],
    action: { text: 'Saving Zelvane configuration...', done: 'Zelvane MCP configuration saved.' },
  },
  {
    name: 'Companion setup',
    subtitle: 'Step 4 · Set up companions',
    back: true,
    label: 'Save & Continue',
    gate: [
      [{}, null],
      [{ readiness: { foundry: false } }, null],
      [{ settings: withCompanions('foundry', 'obsidian') }, COMPANIONS_GATE],
      [{ settings: withCompanions('foundry', 'obsidian'), readiness: { foundry: true } }, COMPANIONS_GATE],
      [{ settings: withCompanions('foundry', 'obsidian'), readiness: { foundry: true, obsidian: false } }, COMPANIONS_GATE],
      [{ settings: withCompanions('foundry', 'obsidian'), readiness: { foundry: true, obsidian: true, notion: false } }, null],
    ],
    action: { text: 'Saving companion configuration...', done: 'Companion MCP configuration saved.' },
  },
  {
    name: 'Verify',
    subtitle: 'Step 5 · Verify setup',
    back: true,
    label: 'Finish',
    gate: [
      [{}, VERIFY_GATE],
      [{ verifyReport: report(false) }, VERIFY_GATE],
      [{ verifyReport: report(true) }, null],
    ],
    action: null,
  },
  { name: 'Done', subtitle: "You're all set!", back: false, label: null, gate: [[{}, null]], action: null },
];

describe('the step table', () => {
  it('lists the seven steps in order', () => {
    expect(STEP_COUNT).toBe(7);
    expect(stepNames).toEqual(table.map((r) => r.name));
  });

  describe.each(table.map((row, i) => ({ ...row, i })))('step $i ($name)', (row) => {
    const def = steps[row.i];

    it('has its frame', () => {
      expect([def.name, def.subtitle, def.hasBack, def.primaryLabel]).toEqual([row.name, row.subtitle, row.back, row.label]);
    });

    it('has its gate', () => {
      for (const [patch, message] of row.gate) expect(def.gate?.(state(patch)) ?? null).toBe(message);
    });

    it(row.action ? 'runs its action with its texts' : 'moves on without a command', () => {
      expect(def.action ? { text: def.action.text } : null).toEqual(row.action ? { text: row.action.text } : null);
    });
  });
});

describe('the primary actions', () => {
  const run = (step: number, settings: BrimorSettings) => steps[step].action!.run(state({ settings }));

  it.each<[string, number, OptionalCompanionId[], Record<string, Handler>, Array<[string, unknown]>]>([
    ['step 2 saves the whole record', 2, ['notion'], { save_selections: (a) => a.selections }, [
      ['save_selections', { selections: withCompanions('notion') }],
    ]],
    ['step 3 writes the full managed set', 3, [], { save_companion_config: () => written }, [['save_companion_config', {}]]],
    ['step 4 without Foundry only writes the configuration', 4, ['notion'], { save_companion_config: () => written }, [
      ['save_companion_config', {}],
    ]],
    ['step 4 with Foundry installed checks and writes', 4, ['foundry'], {
      check_foundry_installed: () => true,
      save_companion_config: () => written,
    }, [['check_foundry_installed', {}], ['save_companion_config', {}]]],
    ['step 4 with Foundry missing installs the runtime and the server first', 4, ['foundry'], {
      check_foundry_installed: () => false,
      install_dependencies: () => ({ status: {}, messages: [] }),
      install_foundry_mcp: () => ['C:/x/index.js', '0.6.2'],
      save_companion_config: () => written,
    }, [
      ['check_foundry_installed', {}],
      ['install_dependencies', { installNotebooklm: false }],
      ['install_foundry_mcp', {}],
      ['save_companion_config', {}],
    ]],
  ])('%s', async (_what, step, companions, handlers, expected) => {
    const mock = installMockBridge(handlers);
    const settings = withCompanions(...companions);
    const before = structuredClone(settings);
    const row = table[step];
    await expect(run(step, settings)).resolves.toBe(row.action!.done);
    expect(mock.calls.map((c) => [c.cmd, c.args])).toEqual(expected);
    // The installed version is not copied into the settings by the step-4 action.
    expect(settings).toEqual(before);
    expect(mock.commands()).not.toContain('save_zelvane_config');
  });

  it('ends at the first failing command with its text', async () => {
    const mock = installMockBridge({
      check_foundry_installed: () => false,
      install_dependencies: () => reject('Failed to download Node.js: HTTP 404'),
    });
    await expect(run(4, withCompanions('foundry'))).rejects.toBe('Failed to download Node.js: HTTP 404');
    expect(mock.commands()).toEqual(['check_foundry_installed', 'install_dependencies']);
  });
});
