// Shared set-up for the browser tests: a sandboxed brimor-testhost serve and Debian's Chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const TESTHOST = process.env.BRIMOR_TESTHOST;
if (!TESTHOST) throw new Error('BRIMOR_TESTHOST must name the brimor-testhost program');

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export async function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

// A fresh folder standing in for the user's machine: HOME, TMPDIR and PATH point into it, and
// xdg-open is a recorder that writes each target it is given to a file.
export class Sandbox {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), 'brimor-e2e-'));
    this.home = join(this.root, 'home');
    this.bin = join(this.root, 'bin');
    this.opened = join(this.root, 'opened.txt');
    for (const d of [this.home, this.bin, join(this.root, 'tmp')]) mkdirSync(d, { recursive: true });
    this.writeScript('xdg-open', `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.opened}'\n`);
    const env = { ...process.env };
    for (const k of Object.keys(env)) if (k.startsWith('XDG_')) delete env[k];
    this.env = {
      ...env,
      HOME: this.home,
      TMPDIR: join(this.root, 'tmp'),
      PATH: `${this.bin}:/usr/bin:/bin`,
      ProgramData: join(this.root, 'ProgramData'),
      ProgramFiles: join(this.root, 'ProgramFiles'),
      'ProgramFiles(x86)': join(this.root, 'ProgramFiles86'),
    };
  }
  get local() { return join(this.home, '.local/share'); }
  get roaming() { return join(this.home, '.config'); }
  write(path, text) {
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
  }
  writeScript(name, body) {
    const p = join(this.bin, name);
    writeFileSync(p, body);
    chmodSync(p, 0o755);
  }
  // The stand-in Claude Desktop where the detection looks for an ordinary install.
  installClaude() { this.write(join(this.local, 'Programs/Claude/Claude.exe'), '#!/bin/sh\nexit 0\n'); }
  openedTargets() { return existsSync(this.opened) ? readFileSync(this.opened, 'utf8').split('\n').filter(Boolean) : []; }
  logText() {
    const p = join(this.local, 'ZelvaneBrimor/logs/brimor.log');
    return existsSync(p) ? readFileSync(p, 'utf8') : '';
  }
  // One command through the test host's invoke mode, in this sandbox.
  invoke(cmd, args) {
    return new Promise((resolve) => {
      const child = spawn(TESTHOST, ['invoke', cmd, ...(args ? [JSON.stringify(args)] : [])], { env: this.env });
      let out = '', err = '';
      child.stdout.on('data', (d) => (out += d));
      child.stderr.on('data', (d) => (err += d));
      child.on('close', (code) => resolve({ code, out: out.trimEnd(), err: err.trimEnd() }));
    });
  }
  remove() { rmSync(this.root, { recursive: true, force: true }); }
}

// brimor-testhost serve in the sandbox; resolves once it has printed its address.
export function startHost(sandbox, hostArgs = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(TESTHOST, [...hostArgs, 'serve'], { env: sandbox.env, stdio: ['ignore', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`brimor-testhost serve exited with ${code}`)));
    lines.once('line', (url) => resolve({ url, stop: () => child.kill('SIGTERM') }));
  });
}

// Polls until `fn` returns a truthy value (or the time is up, then returns the last value).
export async function eventually(fn, ms = 5000) {
  const end = Date.now() + ms;
  let v;
  while (Date.now() < end) {
    v = await fn();
    if (v) return v;
    await new Promise((r) => setTimeout(r, 50));
  }
  return v;
}

// A sandbox, a served page and a browser page, torn down together.
// Every download address on a closed loopback port: installers fail fast, nothing leaves the machine.
const DOWNLOAD_BASES = ['nodejs', 'uv', 'github', 'github-api'];
const closedPort = (names) => names.flatMap((n) => ['--base', `${n}=http://127.0.0.1:9`]);
export const OFFLINE = closedPort(DOWNLOAD_BASES);
// The same with the named bases left out (for a test to point at a server of its own).
export const offlineExcept = (...names) => closedPort(DOWNLOAD_BASES.filter((n) => !names.includes(n)));

export async function openWizard(browser, prepare, hostArgs = OFFLINE) {
  const sandbox = new Sandbox();
  if (prepare) await prepare(sandbox);
  const host = await startHost(sandbox, hostArgs);
  const context = await browser.newContext({ viewport: { width: 720, height: 660 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(host.url);
  return {
    sandbox,
    page,
    errors,
    async close() {
      await context.close();
      host.stop();
      sandbox.remove();
    },
  };
}

export const main = (page, name) => page.getByRole('main', { name }).waitFor();
export const success = (page, text) => page.locator('.success-banner').getByText(text, { exact: true }).waitFor();

// Steps 0 to 3: Claude Desktop found, the companions chosen, the Zelvane sign-in; ends on step 4.
export async function walkToCompanionSetup(page, companions) {
  await page.getByRole('button', { name: 'Get Started' }).click();
  await page.getByText('Found', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Continue' }).click();
  await main(page, 'Companions');
  for (const name of companions) await page.getByRole('checkbox', { name: new RegExp(`^${name}`) }).check();
  await page.getByRole('button', { name: 'Continue' }).click();
  await main(page, 'Zelvane');
  await success(page, 'Companion selections saved.');
  await page.getByRole('button', { name: 'Connect Zelvane Account' }).click();
  await success(page, 'Zelvane account connected.');
  await page.getByText('Connected', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Save & Continue' }).click();
  await main(page, 'Companion setup');
  await success(page, 'Zelvane MCP configuration saved.');
}

// Steps 4 to 6: save, verify, finish. Returns the checks as the list shows them.
export async function finishWalk(page) {
  await page.getByRole('button', { name: 'Save & Continue' }).click();
  await main(page, 'Verify');
  await success(page, 'Companion MCP configuration saved.');
  await page.getByRole('button', { name: 'Verify Setup' }).click();
  await success(page, 'All checks passed.');
  const checks = await page
    .getByRole('list', { name: 'Checks' })
    .getByRole('listitem')
    .evaluateAll((rows) =>
      rows.map((r) => [r.querySelector('.check-row__icon').textContent, r.querySelector('.check-row__label').textContent]),
    );
  await page.getByRole('button', { name: 'Finish' }).click();
  await main(page, 'Done');
  await page.getByRole('heading', { name: 'Setup complete!' }).waitFor();
  return checks;
}
