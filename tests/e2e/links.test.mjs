// The page-side link handlers and the shell commands they use, in the served page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openWizard, eventually } from './harness.mjs';

let browser, w;
before(async () => {
  browser = await launchBrowser();
  w = await openWizard(browser);
  await w.page.getByRole('button', { name: 'Get Started' }).waitFor();
});
after(async () => {
  await w?.close();
  await browser?.close();
});

// Adds one anchor to the page; the test then clicks it.
async function anchor(href, target) {
  await w.page.evaluate(([href, target]) => {
    document.getElementById('probe')?.remove();
    const a = document.createElement('a');
    a.id = 'probe';
    a.href = href;
    if (target) a.target = target;
    a.innerHTML = '<span>probe link</span>';
    a.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;background:#fff;padding:8px';
    // Keep the page where it is when the handlers leave a click to the browser: a window
    // listener added after theirs runs last.
    if (!window.__probeGuard) {
      window.__probeGuard = true;
      window.addEventListener('click', (e) => e.preventDefault());
    }
    document.body.appendChild(a);
  }, [href, target]);
}

// What the system's default handler was given since the last call, sorted: handlers are started
// without waiting, so their order is not fixed. A marker link opened after the probe, and a
// pause until nothing more arrives, prove that nothing else was still on its way.
const MARKER = 'https://marker.invalid/';
let seen = 0;
async function openedSinceLast() {
  await anchor(MARKER, '_blank');
  await w.page.locator('#probe span').click();
  const found = await eventually(() => w.sandbox.openedTargets().slice(seen).includes(MARKER));
  assert.ok(found, 'the marker link was not opened');
  let all = w.sandbox.openedTargets();
  for (;;) {
    await new Promise((r) => setTimeout(r, 250));
    const now = w.sandbox.openedTargets();
    if (now.length === all.length) break;
    all = now;
  }
  const fresh = all.slice(seen);
  fresh.splice(fresh.indexOf(MARKER), 1);
  seen = all.length;
  return fresh.sort();
}

test('which clicks open a link with the default handler, and how often', async () => {
  const cases = [
    // href, target, click modifiers, button, opened
    ['https://example.com/a', '_blank', [], 'left', ['https://example.com/a']],
    ['mailto:gm@example.com', '_blank', [], 'left', ['mailto:gm@example.com']],
    ['tel:4912345', '_blank', [], 'left', ['tel:4912345']],
    // The shell-access handler takes it, and its open action wants a word character first.
    ['tel:+4912345', '_blank', [], 'left', []],
    ['http://example.com/b', '', ['Control'], 'left', ['http://example.com/b']],
    ['http://example.com/c', '', ['Shift'], 'left', ['http://example.com/c']],
    ['http://example.com/d', '', [], 'left', []],
    ['http://example.com/e', '', ['Control', 'Alt'], 'left', []],
    ['http://example.com/f', '', ['Control', 'Meta'], 'left', []],
    ['http://example.com/g', '', ['Control'], 'middle', []],
    ['file:///etc/hostname', '_blank', [], 'left', []],
    ['javascript:void(0)', '_blank', [], 'left', []],
    ['ftp://example.com/h', '_blank', ['Control'], 'left', []],
  ];
  for (const [href, target, modifiers, button, opened] of cases) {
    await anchor(href, target);
    await w.page.locator('#probe span').click({ modifiers, button });
    assert.deepEqual(await openedSinceLast(), [...opened].sort(), `${href} target=${target} ${modifiers} ${button}`);
  }
});

test('shell commands: only the two link commands, within their scheme limits', async () => {
  const call = (cmd, args) =>
    w.page.evaluate(([cmd, args]) => window.__BRIMOR__.invoke(cmd, args).then((v) => ({ ok: v }), (e) => ({ err: e })), [cmd, args]);
  assert.deepEqual(await call('plugin:opener|open_url', { url: 'https://example.com/x' }), { ok: null });
  assert.deepEqual(await call('plugin:shell|open', { path: 'https://example.com/y' }), { ok: null });
  assert.deepEqual(await openedSinceLast(), ['https://example.com/x', 'https://example.com/y']);

  assert.deepEqual(await call('plugin:opener|open_url', { url: 'file:///etc/passwd' }), { err: 'Not allowed to open url file:///etc/passwd' });
  for (const path of ['file:///etc/passwd', 'https://', 'https://a', 'mailto:', 'tel:-1']) {
    assert.deepEqual(await call('plugin:shell|open', { path }), { err: `Not allowed to open path ${path}` }, path);
  }
  assert.deepEqual(await call('plugin:shell|open', {}), {
    err: 'invalid args `path` for command `plugin:shell|open`: command plugin:shell|open missing required key path',
  });
  assert.deepEqual(await call('plugin:window|set_size', { width: 10 }), { err: 'Command plugin:window|set_size not found' });
  assert.deepEqual(await call('Detect_Platform'), { err: 'Command Detect_Platform not found' });
  assert.deepEqual(await call('detect_platform'), { ok: 'windows' });
  assert.deepEqual(await openedSinceLast(), []);
});

test('events reach listeners until they unsubscribe', async () => {
  const r = await w.page.evaluate(async () => {
    const b = window.__BRIMOR__;
    const seen = [];
    const unlisten = await b.listen('install-progress', (p) => seen.push(p));
    const first = await b.invoke('install_dependencies', { installNotebooklm: false }).then(() => 'resolved', (e) => e);
    const during = seen.slice();
    unlisten();
    await b.invoke('install_dependencies', { installNotebooklm: false }).catch(() => {});
    return { first, during, after: seen.length };
  });
  assert.match(r.first, /^Failed to connect to 127\.0\.0\.1 port 9/);
  assert.ok(r.during.length >= 1, 'no install-progress event arrived');
  assert.match(r.during[0], /^Installing Node\.js/);
  assert.equal(r.after, r.during.length);
});

test('the bridge: replies in call order, listen gives a working unsubscribe', async () => {
  const r = await w.page.evaluate(async () => {
    const b = window.__BRIMOR__;
    const replies = await Promise.all([b.invoke('detect_platform'), b.invoke('get_selections'), b.invoke('check_claude_desktop')]);
    const unlisten = await b.listen('install-progress', () => {});
    return { replies, unlisten: typeof unlisten };
  });
  assert.equal(r.replies[0], 'windows');
  assert.deepEqual(r.replies[1].managed_server_keys, ['zelvane-ai']);
  assert.equal(r.replies[2].installed, false);
  assert.equal(r.unlisten, 'function');
});
