// The desktop program under Xvfb (run through xvfb-run), walked as a user would with clicks and
// keys: Welcome, Claude Desktop, Companions and Zelvane (the sign-in through the stand-in
// runtime), up to the companion setup. A screenshot of every step goes to $BRIMOR_ARTIFACTS.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { installRuntime } from '../../e2e/standins.mjs';

const PROGRAM = process.env.BRIMOR_DESKTOP;
const ARTIFACTS = process.env.BRIMOR_ARTIFACTS;
if (!PROGRAM || !ARTIFACTS) throw new Error('BRIMOR_DESKTOP and BRIMOR_ARTIFACTS must be set');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, fn, ms = 15000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (fn()) return;
    await sleep(100);
  }
  assert.fail(`timed out waiting for ${what}`);
}

const root = mkdtempSync(join(tmpdir(), 'brimor-desktop-walk-'));
const sandbox = { root, home: join(root, 'home'), local: join(root, 'home/.local/share'), roaming: join(root, 'home/.config') };
for (const d of [sandbox.home, join(root, 'bin'), join(root, 'tmp')]) mkdirSync(d, { recursive: true });
writeFileSync(join(root, 'bin/xdg-open'), '#!/bin/sh\nexit 0\n');
chmodSync(join(root, 'bin/xdg-open'), 0o755);
mkdirSync(join(sandbox.local, 'Programs/Claude'), { recursive: true });
writeFileSync(join(sandbox.local, 'Programs/Claude/Claude.exe'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
// The program downloads from the real address: the runtime is in place already.
installRuntime(sandbox);
const env = { ...process.env, HOME: sandbox.home, TMPDIR: join(root, 'tmp'), PATH: `${join(root, 'bin')}:/usr/bin:/bin` };
for (const k of Object.keys(env)) if (k.startsWith('XDG_')) delete env[k];

const logFile = join(sandbox.local, 'ZelvaneBrimor/logs/brimor.log');
const log = () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : '');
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
  rmSync(root, { recursive: true, force: true });
});

const xdo = (...args) => execFileSync('xdotool', args.map(String)).toString().trim();
rmSync(ARTIFACTS, { recursive: true, force: true });
mkdirSync(ARTIFACTS, { recursive: true });
const shot = (name) => execFileSync('import', ['-window', 'root', join(ARTIFACTS, `${name}.png`)]);

test('the first four steps in the window, by clicks and keys, with a screenshot of each', async () => {
  program = spawn(PROGRAM, [], { env, stdio: 'inherit' });
  await until('the page to ask for Claude Desktop', () => log().includes('Claude Desktop found via executable candidate'));
  let wid;
  await until('the window', () => {
    try {
      wid = xdo('search', '--name', '^Zelvane Brimor$').split('\n')[0];
    } catch {}
    return wid;
  });
  // The primary button's place at the footer's right (the window is 720 x 660).
  const primary = () => xdo('mousemove', '--window', wid, 660, 618, 'click', 1);
  await sleep(800);
  shot('step-0-welcome');

  primary(); // Get Started
  await sleep(800);
  shot('step-1-claude-desktop');

  primary(); // Continue
  await sleep(800);
  shot('step-2-companions');
  const before = mtime(settingsFile);
  primary(); // Continue: saves the selections
  await until('the saved selections', () => mtime(settingsFile) !== before);
  await sleep(800);
  shot('step-3-zelvane');

  // The step's heading has the focus; the next stop is "Connect Zelvane Account".
  xdo('key', 'Tab', 'Return');
  await until('the sign-in', () => tokenFiles().length === 1);
  await sleep(1000);
  shot('step-3-zelvane-connected');

  primary(); // Save & Continue: writes the Zelvane entry
  await until('the Zelvane entry', () => existsSync(claudeConfig) && 'zelvane-ai' in (JSON.parse(readFileSync(claudeConfig, 'utf8')).mcpServers ?? {}));
  await sleep(800);
  shot('step-4-companion-setup');

  assert.deepEqual(JSON.parse(readFileSync(settingsFile, 'utf8')).companions, {
    notebooklm: false, foundry: false, notion: false, obsidian: false,
  });
  for (const name of ['step-0-welcome', 'step-1-claude-desktop', 'step-2-companions', 'step-3-zelvane', 'step-3-zelvane-connected', 'step-4-companion-setup'])
    assert.ok(existsSync(join(ARTIFACTS, `${name}.png`)), name);
});
