// The desktop program's web view under Xvfb (run through xvfb-run): the compiled-in page under its
// content-security policy, the asset responses' headers, which navigations may leave the window,
// the web view's own confirmation dialog and the clipboard. Driven through brimor_webview_probe
// (scripts in the page) and xdotool (real clicks and keys).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { makeSandbox, sleep, xdo, findWindow } from './kit.mjs';

const PROBE = process.env.BRIMOR_WEBVIEW_PROBE;
if (!PROBE) throw new Error('BRIMOR_WEBVIEW_PROBE must name the probe program');

const sandbox = makeSandbox('brimor-engine');
const { env, openedTargets } = sandbox;
const refusedLines = () => sandbox.log().split('\n').filter((l) => l.includes('Refused a navigation'));

let probe, wid;
const waiting = new Map(); // tag -> resolve
const arrived = new Map(); // tag -> value

function onLine(line) {
  if (line === 'loaded') return deliver('loaded', true);
  const v = JSON.parse(line);
  deliver(v.tag, v);
}
function deliver(tag, v) {
  const w = waiting.get(tag);
  if (w) {
    waiting.delete(tag);
    w(v);
  } else arrived.set(tag, v);
}
function next(tag, ms = 10000) {
  if (arrived.has(tag)) {
    const v = arrived.get(tag);
    arrived.delete(tag);
    return Promise.resolve(v);
  }
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no report "${tag}" from the page`)), ms);
    waiting.set(tag, (v) => {
      clearTimeout(timer);
      resolve(v);
    });
  });
}

// Runs `body` (the statements of an async function) in the page; resolves with its value, or
// throws what it threw.
let serial = 0;
async function inPage(body) {
  const tag = `t${++serial}`;
  const script =
    `(async () => { ${body} })().then((ok) => ({ ok }), (e) => ({ err: String(e) }))` +
    `.then((r) => window.__BRIMOR__.invoke('probe', { tag: ${JSON.stringify(tag)}, ...r }));`;
  probe.stdin.write(script.replace(/\n/g, ' ') + '\n');
  const r = await next(tag);
  if ('err' in r) throw new Error(r.err);
  return r.ok;
}

// A fixed control at the top left of the page, clicked for real; `onclick` is its handler's body.
async function control(tagName, attrs, onclick) {
  return inPage(`
    document.getElementById('probe-control')?.remove();
    const el = document.createElement(${JSON.stringify(tagName)});
    el.id = 'probe-control';
    el.textContent = 'probe control';
    Object.assign(el, ${JSON.stringify(attrs)});
    Object.assign(el.style, { position: 'fixed', top: '0', left: '0', zIndex: '99999', padding: '12px', background: '#fff' });
    el.addEventListener('click', (event) => { ${onclick} });
    document.body.appendChild(el);
    const r = el.getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`);
}
async function clickControl(attrs, onclick = '') {
  const link = Boolean(attrs.href);
  const counted = link ? `window.__probeClicks = (window.__probeClicks || 0) + 1; ${onclick}` : onclick;
  const [x, y] = await control(link ? 'a' : 'button', attrs, counted);
  if (link) await inPage('window.__probeClicks = 0;');
  xdo('mousemove', '--window', wid, x, y, 'click', 1);
  if (!link) return; // a button's handler may hold the page (confirm): its test waits for it
  // On a loaded machine the first click into a fresh window can be lost before it reaches the
  // page; click again only when the handler has not seen one for a while.
  for (let attempt = 1; attempt < 3; attempt++) {
    for (let i = 0; i < 30; i++) {
      if (await inPage('return window.__probeClicks || 0;')) return;
      await sleep(100);
    }
    xdo('mousemove', '--window', wid, x, y, 'click', 1);
  }
}

before(async () => {
  probe = spawn(PROBE, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  createInterface({ input: probe.stdout }).on('line', onLine);
  const ended = new Promise((_, reject) => {
    probe.once('error', reject);
    probe.once('exit', (code) => reject(new Error(`the probe ended with ${code}`)));
  });
  ended.catch(() => {});
  await Promise.race([next('loaded', 30000), ended]);
  await inPage(`await new Promise((r) => { const t = () => document.querySelector('.shell__logo') ? r() : setTimeout(t, 50); t(); });`);
  wid = await findWindow('brimor webview probe');
});
after(() => {
  probe?.stdin.end();
  probe?.kill();
  sandbox.remove();
});

test('asset responses carry their content type and the page policy', async () => {
  const policy =
    "default-src 'none'; script-src brimor:; style-src brimor:; img-src brimor:; font-src brimor:; " +
    "connect-src brimor:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  const heads = await inPage(`
    const script = document.querySelector('script[src]').getAttribute('src');
    const out = {};
    for (const p of ['/index.html', script, '/logo.png', '/companion-logos/notion.svg', '/nope.js']) {
      const r = await fetch(p);
      out[p.startsWith('/assets/') ? 'script' : p] =
        [r.status, r.headers.get('content-type'), r.headers.get('content-security-policy')];
    }
    return out;`);
  assert.deepEqual(heads, {
    '/index.html': [200, 'text/html', policy],
    script: [200, 'text/javascript', policy],
    '/logo.png': [200, 'image/png', policy],
    '/companion-logos/notion.svg': [200, 'image/svg+xml', policy],
    '/nope.js': [404, 'text/plain', policy],
  });
});

test('the page works under its policy, which refuses eval, inline script and other origins', async () => {
  const page = await inPage(`
    await Promise.allSettled([...document.fonts].map((f) => f.load()));
    const faces = [...document.fonts];
    const loaded = faces.filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''));
    const images = [...document.images].map((i) => i.complete && i.naturalWidth > 0);
    return { fonts: [...new Set(loaded)].sort(), failedFaces: faces.length - loaded.length, images, violations: window.__violations.slice(),
             title: document.querySelector('h1').textContent, main: document.querySelector('main').getAttribute('aria-label') };`);
  assert.deepEqual(page.fonts, ['Barlow', 'Cinzel', 'Cinzel Decorative']);
  assert.equal(page.failedFaces, 0);
  assert.ok(page.images.length >= 6 && page.images.every(Boolean), `images: ${page.images}`);
  assert.deepEqual(page.violations, [], 'the page itself breaks no rule of its policy');
  assert.equal(page.title, 'Zelvane Brimor');

  const refused = await inPage(`
    const out = {};
    try { eval('1'); out.eval = 'ran'; } catch (e) { out.eval = e.name; }
    try { new Function('return 1')(); out.fn = 'ran'; } catch (e) { out.fn = e.name; }
    const s = document.createElement('script');
    s.textContent = 'window.__inline = 1';
    document.head.appendChild(s);
    out.inline = window.__inline === 1 ? 'ran' : 'blocked';
    try { await fetch('http://127.0.0.1:9/'); out.fetch = 'ran'; } catch (e) { out.fetch = e.name; }
    await new Promise((r) => setTimeout(r, 200));
    out.violations = window.__violations.map((v) => v.split(' ')[0]).sort();
    return out;`);
  assert.deepEqual(refused, {
    eval: 'EvalError',
    fn: 'EvalError',
    inline: 'blocked',
    fetch: 'TypeError',
    violations: ['connect-src', 'script-src', 'script-src', 'script-src-elem'],
  });
});

test('a navigation no click started opens nothing and logs one warning', async () => {
  // Scripts run by the shell count as user gestures in WebKit: these clicks come with one.
  const cases = [
    ['location', "location.href = 'https://example.com/assigned';", 'https://example.com/assigned'],
    ['window.open', "window.open('https://example.com/popup');", 'https://example.com/popup'],
    ['scripted click', "const a = document.createElement('a'); a.href = 'http://example.com/scripted'; document.body.appendChild(a); a.click();", 'http://example.com/scripted'],
    ['scripted new-window click', "const a = document.createElement('a'); a.href = 'https://example.com/blank'; a.target = '_blank'; document.body.appendChild(a); a.dispatchEvent(new MouseEvent('click'));", 'https://example.com/blank'],
    ['later, outside any gesture', "await new Promise((r) => setTimeout(r, 1200)); location.assign('https://example.com/later');", 'https://example.com/later'],
  ];
  for (const [what, script, url] of cases) {
    const before = refusedLines().length;
    await inPage(script);
    let lines = [];
    for (let i = 0; i < 50 && lines.length === 0; i++) {
      await sleep(100);
      lines = refusedLines().slice(before);
    }
    await sleep(300);
    lines = refusedLines().slice(before);
    assert.equal(lines.length, 1, `${what}: ${lines}`);
    assert.match(lines[0], /\bWARN\b/);
    assert.ok(lines[0].endsWith(url), `${what}: ${lines[0]}`);
  }
  // An inserted frame never starts loading: the page's policy allows no frame.
  const framed = await inPage(`
    const before = window.__violations.length;
    const f = document.createElement('iframe');
    f.src = 'https://example.com/framed';
    document.body.appendChild(f);
    await new Promise((r) => setTimeout(r, 300));
    f.remove();
    return window.__violations.slice(before);`);
  assert.deepEqual(framed, ['frame-src https://example.com']);
  assert.deepEqual(openedTargets(), []);
  assert.ok((await inPage('return location.href;')).startsWith('brimor://app/'));
});

test("a user's click on a link opens it outside, once, and the page stays", async () => {
  // A link the page-wide handlers leave alone (as on a plain link), and a new-window link whose
  // click stops at the link (as the companion cards' source links do).
  await clickControl({ href: 'https://example.com/clicked' });
  await clickControl({ href: 'https://example.com/card-source', target: '_blank' }, 'event.stopPropagation();');
  // The key that activates a focused link is the user's too.
  await control('a', { href: 'https://example.com/keyed' }, 'event.stopPropagation();');
  await inPage("document.getElementById('probe-control').focus();");
  xdo('key', 'Return');
  for (let i = 0; i < 50 && openedTargets().length < 3; i++) await sleep(100);
  await sleep(300);
  assert.deepEqual(openedTargets(), ['https://example.com/clicked', 'https://example.com/card-source', 'https://example.com/keyed']);
  assert.ok((await inPage('return location.href;')).startsWith('brimor://app/'));
});

test("confirm() shows the web view's dialog and returns the user's answer", async () => {
  for (const [key, answer] of [['Return', true], ['Escape', false]]) {
    await clickControl({}, "window.__BRIMOR__.invoke('probe', { tag: 'confirm', answer: window.confirm('Remove the entries?') });");
    // The dialog is up: the page waits for the answer.
    await assert.rejects(next('confirm', 1000));
    xdo('key', key);
    assert.equal((await next('confirm')).answer, answer, key);
  }
});

test('the clipboard API writes to the X clipboard', async () => {
  await clickControl({}, `navigator.clipboard.writeText('Draft a recap of session 12').then(
      () => window.__BRIMOR__.invoke('probe', { tag: 'copied', ok: true }),
      (e) => window.__BRIMOR__.invoke('probe', { tag: 'copied', ok: String(e) }));`);
  assert.equal((await next('copied')).ok, true);
  const text = execFileSync('xclip', ['-selection', 'clipboard', '-o'], { env }).toString();
  assert.equal(text, 'Draft a recap of session 12');
});
