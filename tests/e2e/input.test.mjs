// Typing, keys, focus and scrolling in the shipped page, as a person drives it in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openWizard, offlineExcept, main, walkToCompanionSetup } from './harness.mjs';
import { NODE_DOWNLOAD_PATH, installFoundry, runtimeZip, startDownloadServer } from './standins.mjs';

let browser, downloads, hostArgs;
before(async () => {
  browser = await launchBrowser();
  downloads = await startDownloadServer({ [NODE_DOWNLOAD_PATH]: runtimeZip() });
  hostArgs = [...offlineExcept('nodejs'), '--base', `nodejs=${downloads.url}`];
});
after(async () => {
  downloads?.close();
  await browser?.close();
});

const storedSettings = (sandbox) => {
  const p = join(sandbox.roaming, 'ai.tolvenka.brimor/brimor-settings.json');
  return existsSync(p) ? JSON.parse(readFileSync(p, 'utf8')) : null;
};

test('the Bridge host and port and a vault path typed on step 4 are what is saved', async () => {
  const w = await openWizard(
    browser,
    (sb) => {
      sb.installClaude();
      installFoundry(sb);
    },
    hostArgs,
  );
  const { page, sandbox } = w;
  try {
    await walkToCompanionSetup(page, ['Foundry VTT', 'Obsidian']);
    const foundry = page.getByRole('region', { name: 'Foundry VTT' });
    await foundry.getByText('Advanced — hosted Foundry').click();
    const host = foundry.getByLabel('Bridge host');
    const port = foundry.getByLabel('Bridge port');
    await host.selectText();
    await host.pressSequentially('foundry.example.net');
    await port.selectText();
    await port.pressSequentially('30001');
    await port.press('Tab');

    const obsidian = page.getByRole('region', { name: 'Obsidian' });
    const vaultPath = join(sandbox.root, 'Lore Vault');
    const field = obsidian.getByLabel('Add vault path manually');
    await field.pressSequentially(vaultPath);
    await obsidian.getByRole('button', { name: 'Add Vault' }).click();
    assert.equal(await field.inputValue(), '');
    await obsidian.getByRole('checkbox', { name: /^Lore Vault/ }).waitFor();
    await obsidian.getByRole('button', { name: 'Save Vault Connections' }).click();
    await page.locator('.success-banner').getByText('Done.', { exact: true }).waitFor();

    const saved = storedSettings(sandbox);
    assert.equal(saved.foundry.host, 'foundry.example.net');
    assert.equal(saved.foundry.port, 30001);
    assert.deepEqual(
      saved.obsidian.vaults.map((v) => [v.path, v.name]),
      [[vaultPath, 'Lore Vault']],
    );
    // Host names and paths are not words: the fields are not spell-checked.
    for (const f of [host, field]) assert.equal(await f.getAttribute('spellcheck'), 'false');
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

// Records, in every animation frame (before it is painted), the step shown, the main area's
// scroll position and what has the focus.
async function recordFrames(page) {
  await page.evaluate(() => {
    window.__frames = [];
    const tick = () => {
      const main = document.querySelector('main');
      const active = document.activeElement;
      window.__frames.push({
        step: main?.getAttribute('aria-label') ?? null,
        scrollTop: main?.scrollTop ?? null,
        focus: active === document.body ? 'body' : `${active?.tagName.toLowerCase()}:${active?.textContent}`,
      });
      window.__framesId = requestAnimationFrame(tick);
    };
    window.__framesId = requestAnimationFrame(tick);
  });
}
const stopFrames = (page) =>
  page.evaluate(() => {
    cancelAnimationFrame(window.__framesId);
    return window.__frames;
  });

test('two quick presses of Enter on "Get Started" move one step, and the focus is on the heading first', async () => {
  const w = await openWizard(browser, (sb) => sb.installClaude());
  const { page } = w;
  try {
    for (let i = 0; i < 10; i += 1) {
      if (i > 0) await page.reload();
      const start = page.getByRole('button', { name: 'Get Started' });
      await start.focus();
      // Claude Desktop is found first, so a second press that reached "Continue" would pass its gate.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      await main(page, 'Claude Desktop');
      await page.waitForTimeout(150);
      assert.equal(await page.getByRole('main').getAttribute('aria-label'), 'Claude Desktop', `try ${i + 1}`);
    }
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('a step change shows the new step scrolled to the top and focused in its first frame', async () => {
  const w = await openWizard(browser, (sb) => sb.installClaude());
  const { page } = w;
  try {
    // A low window, so that steps 2 and 3 both scroll.
    await page.setViewportSize({ width: 720, height: 380 });
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByText('Found', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('button', { name: 'Continue' }).click();
    await main(page, 'Zelvane');
    const scrolled = await page.evaluate(() => {
      const m = document.querySelector('main');
      m.scrollTop = m.scrollHeight;
      return m.scrollTop;
    });
    assert.ok(scrolled > 0, 'step 3 scrolls');
    // Back changes the step in the click itself, as "Get Started" and "Manage companions" do.
    await recordFrames(page);
    await page.getByRole('button', { name: 'Back' }).click();
    await main(page, 'Companions');
    await page.waitForTimeout(200);
    const frames = await stopFrames(page);
    const onStep2 = frames.filter((f) => f.step === 'Companions');
    assert.ok(onStep2.length > 0);
    assert.deepEqual(onStep2[0], { step: 'Companions', scrollTop: 0, focus: 'h2:Optional companion MCPs' });
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});
