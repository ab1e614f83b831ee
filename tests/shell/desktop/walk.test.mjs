// The desktop program under Xvfb (run through xvfb-run), walked as a user would with clicks and
// keys: Welcome, Claude Desktop, Companions and Zelvane (the sign-in through the stand-in
// runtime), up to the companion setup. A screenshot of every step goes to $BRIMOR_ARTIFACTS.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync, existsSync, rmSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { installRuntime } from '../../e2e/standins.mjs';
import { makeSandbox, sleep, xdo, findWindow } from './kit.mjs';

const PROGRAM = process.env.BRIMOR_DESKTOP;
const ARTIFACTS = process.env.BRIMOR_ARTIFACTS;
if (!PROGRAM || !ARTIFACTS) throw new Error('BRIMOR_DESKTOP and BRIMOR_ARTIFACTS must be set');

// Generous: a wait ends as soon as its condition holds, and a sanitized program on two busy cores
// takes many seconds to show its first page.
async function until(what, fn, ms = 45000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (fn()) return;
    await sleep(100);
  }
  assert.fail(`timed out waiting for ${what}`);
}

const sandbox = makeSandbox('brimor-desktop-walk');
mkdirSync(join(sandbox.local, 'Programs/Claude'), { recursive: true });
writeFileSync(join(sandbox.local, 'Programs/Claude/Claude.exe'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
// The program downloads from the real address: the runtime is in place already.
installRuntime(sandbox);
const { env, log } = sandbox;
const settingsFile = join(sandbox.roaming, 'ai.tolvenka.brimor/brimor-settings.json');
const claudeConfig = join(sandbox.roaming, 'Claude/claude_desktop_config.json');
const mtime = (p) => (existsSync(p) ? statSync(p).mtimeMs : 0);
const tokenFiles = () => {
  const dir = join(sandbox.home, '.mcp-auth');
  return existsSync(dir) ? readdirSync(dir, { recursive: true }).filter((f) => String(f).endsWith('_tokens.json')) : [];
};

let program;
after(() => {
  if (process.env.BRIMOR_KEEP_LOG) writeFileSync(process.env.BRIMOR_KEEP_LOG, log());
  program?.kill();
  sandbox.remove();
});

rmSync(ARTIFACTS, { recursive: true, force: true });
mkdirSync(ARTIFACTS, { recursive: true });
const shot = (name) => execFileSync('import', ['-window', 'root', join(ARTIFACTS, `${name}.png`)]);

// The screen's pixels; then a wait until they differ from `before` (when given) and hold still
// for a moment, so each step is seen once it has finished drawing, however slow the machine.
const frame = () => execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
async function settled(before, ms = 20000) {
  const end = Date.now() + ms;
  let last = frame();
  while (before && last.equals(before)) {
    if (Date.now() > end) assert.fail('the window did not change');
    await sleep(100);
    last = frame();
  }
  for (;;) {
    await sleep(300);
    const now = frame();
    if (now.equals(last)) return now;
    if (Date.now() > end) assert.fail('the window did not settle');
    last = now;
  }
}

test('the first four steps in the window, by clicks and keys, with a screenshot of each', async () => {
  program = spawn(PROGRAM, [], { env, stdio: 'inherit' });
  await until('the page to ask for Claude Desktop', () => log().includes('Claude Desktop found via executable candidate'));
  const wid = await findWindow('Zelvane Brimor');
  // The primary button's place at the footer's right (the window is 720 x 660).
  const primary = () => xdo('mousemove', '--window', wid, 660, 618, 'click', 1);
  let screen = await settled(null);
  shot('step-0-welcome');

  primary(); // Get Started
  screen = await settled(screen);
  shot('step-1-claude-desktop');

  primary(); // Continue
  screen = await settled(screen);
  shot('step-2-companions');
  const before = mtime(settingsFile);
  primary(); // Continue: saves the selections
  await until('the saved selections', () => mtime(settingsFile) !== before);
  screen = await settled(screen);
  shot('step-3-zelvane');

  // The step's heading has the focus; the next stop is "Connect Zelvane Account".
  xdo('key', 'Tab', 'Return');
  await until('the sign-in', () => tokenFiles().length === 1);
  screen = await settled(screen);
  shot('step-3-zelvane-connected');

  primary(); // Save & Continue: writes the Zelvane entry
  await until('the Zelvane entry', () => existsSync(claudeConfig) && 'zelvane-ai' in (JSON.parse(readFileSync(claudeConfig, 'utf8')).mcpServers ?? {}));
  await settled(screen);
  shot('step-4-companion-setup');

  assert.deepEqual(JSON.parse(readFileSync(settingsFile, 'utf8')).companions, {
    notebooklm: false, foundry: false, notion: false, obsidian: false,
  });
  for (const name of ['step-0-welcome', 'step-1-claude-desktop', 'step-2-companions', 'step-3-zelvane', 'step-3-zelvane-connected', 'step-4-companion-setup'])
    assert.ok(existsSync(join(ARTIFACTS, `${name}.png`)), name);
});
