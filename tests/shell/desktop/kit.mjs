// What the desktop tests under Xvfb share: a fresh folder standing in for the user's machine
// (HOME, TMPDIR and PATH point into it; xdg-open records each target it is given), its log, the
// window by its title, and xdotool.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function makeSandbox(prefix) {
  const root = mkdtempSync(join(tmpdir(), `${prefix}-`));
  const home = join(root, 'home');
  const opened = join(root, 'opened.txt');
  for (const d of [home, join(root, 'bin'), join(root, 'tmp')]) mkdirSync(d, { recursive: true });
  writeFileSync(join(root, 'bin/xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(join(root, 'bin/xdg-open'), 0o755);
  const env = { ...process.env, HOME: home, TMPDIR: join(root, 'tmp'), PATH: `${join(root, 'bin')}:/usr/bin:/bin` };
  for (const k of Object.keys(env)) if (k.startsWith('XDG_')) delete env[k];
  const logFile = join(home, '.local/share/ZelvaneBrimor/logs/brimor.log');
  return {
    root,
    home,
    local: join(home, '.local/share'),
    roaming: join(home, '.config'),
    env,
    log: () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : ''),
    openedTargets: () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

export const xdo = (...args) => execFileSync('xdotool', args.map(String)).toString().trim();

// The id of the window with exactly this title, once it is there.
export async function findWindow(title) {
  for (let i = 0; i < 100; i++) {
    try {
      const wid = xdo('search', '--name', `^${title}$`).split('\n')[0];
      if (wid) return wid;
    } catch {
      // not there yet
    }
    await sleep(100);
  }
  throw new Error(`no window titled ${title}`);
}
