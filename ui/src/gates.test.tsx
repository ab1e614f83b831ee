import { describe, expect, it } from 'vitest';
import { defaultSettings } from './constants';
import { companionsReady, GATE_MESSAGES, gateFailure, type GateState } from './gates';
import type { BrimorSettings, VerifyReport } from './types';

function state(patch: Partial<GateState> = {}): GateState {
  return {
    claudeStatus: null,
    zelvaneConnected: null,
    settings: defaultSettings(),
    readiness: {},
    verifyReport: null,
    ...patch,
  };
}

function withCompanions(ids: Array<keyof BrimorSettings['companions']>): BrimorSettings {
  const s = defaultSettings();
  for (const id of ids) s.companions[id] = true;
  return s;
}

const report = (all_passed: boolean): VerifyReport => ({ all_passed, checks: [], config_path: null });

describe('gates', () => {
  it('steps 0, 2 and 6 always pass', () => {
    expect(gateFailure(0, state())).toBeNull();
    expect(gateFailure(2, state())).toBeNull();
    expect(gateFailure(6, state())).toBeNull();
  });

  it('step 1 needs Claude Desktop installed', () => {
    expect(gateFailure(1, state())).toBe('Claude Desktop must be installed before continuing.');
    expect(
      gateFailure(1, state({ claudeStatus: { installed: false, config_path: null, download_url: 'x' } })),
    ).toBe(GATE_MESSAGES[1]);
    expect(gateFailure(1, state({ claudeStatus: { installed: true, config_path: null, download_url: 'x' } }))).toBeNull();
  });

  it('step 3 needs zelvaneConnected exactly true', () => {
    expect(gateFailure(3, state())).toBe('Connect your Zelvane account before continuing.');
    expect(gateFailure(3, state({ zelvaneConnected: false }))).toBe(GATE_MESSAGES[3]);
    expect(gateFailure(3, state({ zelvaneConnected: 'true' as unknown as boolean }))).toBe(GATE_MESSAGES[3]);
    expect(gateFailure(3, state({ zelvaneConnected: true }))).toBeNull();
  });

  it('step 4 passes with no optional companion selected, whatever the readiness', () => {
    expect(gateFailure(4, state())).toBeNull();
    expect(gateFailure(4, state({ readiness: { foundry: false } }))).toBeNull();
  });

  it('step 4 needs readiness exactly true for every selected companion', () => {
    const settings = withCompanions(['foundry', 'obsidian']);
    const msg = 'Complete setup for each selected companion before continuing.';
    expect(gateFailure(4, state({ settings }))).toBe(msg);
    expect(gateFailure(4, state({ settings, readiness: { foundry: true } }))).toBe(msg);
    expect(gateFailure(4, state({ settings, readiness: { foundry: true, obsidian: false } }))).toBe(msg);
    expect(gateFailure(4, state({ settings, readiness: { foundry: true, obsidian: true } }))).toBeNull();
    // Readiness of a companion that is not selected does not matter.
    expect(
      gateFailure(4, state({ settings, readiness: { foundry: true, obsidian: true, notion: false } })),
    ).toBeNull();
    expect(companionsReady(settings, { foundry: true, obsidian: true })).toBe(true);
  });

  it('step 5 needs a report whose all_passed is exactly true', () => {
    const msg = 'Run verification and ensure all checks pass before finishing.';
    expect(gateFailure(5, state())).toBe(msg);
    expect(gateFailure(5, state({ verifyReport: report(false) }))).toBe(msg);
    expect(gateFailure(5, state({ verifyReport: report(true) }))).toBeNull();
  });
});
