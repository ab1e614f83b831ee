// The command channel itself, as the served page reaches it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openWizard } from './harness.mjs';

let browser, w;
before(async () => {
  browser = await launchBrowser();
  w = await openWizard(browser);
});
after(async () => {
  await w?.close();
  await browser?.close();
});

// Posts one envelope on an event stream of its own and waits for the answer to its id.
async function post(envelope) {
  return w.page.evaluate(async (envelope) => {
    const source = new EventSource('/__brimor/events');
    const client = await new Promise((done) => source.addEventListener('hello', (e) => done(JSON.parse(e.data).client)));
    const answered = new Promise((done) =>
      source.addEventListener('resolve', (e) => {
        const m = JSON.parse(e.data);
        if (m.id === envelope.id) done(m);
      }));
    const r = await fetch('/__brimor/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ client, ...envelope }),
    });
    const answer = r.status === 204 ? await answered : null;
    source.close();
    return { status: r.status, answer };
  }, envelope);
}

test('a call whose envelope cannot be read is answered with the reason', async () => {
  assert.deepEqual(await post({ id: 'm1', cmd: 7 }), {
    status: 204,
    answer: { id: 'm1', ok: false, text: 'invalid command envelope: no string `cmd`' },
  });
  // The same stream still serves well-formed calls.
  assert.deepEqual(await post({ id: 'm2', cmd: 'detect_platform', args: {} }), {
    status: 204,
    answer: { id: 'm2', ok: true, text: '"windows"' },
  });
});

test('an envelope without an id is refused by the request', async () => {
  assert.equal((await post({ cmd: 'detect_platform' })).status, 400);
});
