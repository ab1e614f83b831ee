// The wizard page against the real back end (brimor-testhost serve) in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openWizard, eventually } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const DOWNLOAD_URL = 'https://claude.ai/download';

test('starts on Welcome and asks the back end about Claude Desktop', async () => {
  const w = await openWizard(browser);
  try {
    await w.page.getByText('Connect Claude to your TTRPG stack').waitFor();
    await w.page.getByRole('button', { name: 'Get Started' }).waitFor();
    // The page's first command reached the back end: its detection line is in the log.
    assert.match(await eventually(() => w.sandbox.logText()), /Claude Desktop not found/);
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('step 1 without Claude Desktop: Not found, the download link, the gate, then Found after installing', async () => {
  const w = await openWizard(browser);
  const { page, sandbox } = w;
  try {
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByText('Step 1 · Install Claude Desktop').waitFor();
    await page.getByText('Not found', { exact: true }).waitFor();
    await page.getByText("We couldn't detect Claude Desktop on this computer.", { exact: false }).waitFor();

    // The gate refuses to go on.
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.locator('.error-banner').getByText('Claude Desktop must be installed before continuing.').waitFor();

    // Both download controls open the download page with the system's default handler.
    await page.getByRole('button', { name: 'claude.ai/download' }).click();
    assert.deepEqual(await eventually(() => sandbox.openedTargets().length === 1 && sandbox.openedTargets()), [DOWNLOAD_URL]);
    await page.getByRole('button', { name: 'Download Claude Desktop' }).click();
    assert.equal(await eventually(() => sandbox.openedTargets().length === 2), true);

    // Installed meanwhile: "Check Again" finds it and shows where its configuration lives.
    sandbox.installClaude();
    await page.getByRole('button', { name: 'Check Again' }).click();
    await page.getByText('Found', { exact: true }).waitFor();
    await page.getByText('Claude Desktop was found on this computer.').waitFor();
    await page.getByText(join(sandbox.roaming, 'Claude/claude_desktop_config.json')).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Download Claude Desktop' }).count(), 0);
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('a rejected command shows its error text verbatim in the error banner', async () => {
  // The settings file cannot be written (a folder stands in its place), so saving the
  // selections on step 2 fails with the operating system's text.
  const w = await openWizard(browser, (sb) => {
    sb.installClaude();
    mkdirSync(join(sb.roaming, 'ai.tolvenka.brimor/brimor-settings.json'), { recursive: true });
  });
  const { page, sandbox } = w;
  try {
    const expected = await sandbox.invoke('save_selections', {
      selections: { companions: {}, obsidian: { vaults: [] } },
    });
    assert.equal(expected.code, 1);
    assert.ok(expected.err.length > 0);

    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByText('Found', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('Step 2 · Choose companion MCPs').waitFor();
    await page.getByRole('button', { name: 'Continue' }).click();
    const banner = page.locator('.error-banner');
    await banner.waitFor();
    assert.equal((await banner.innerText()).trim(), expected.err);
    // The wizard stays on step 2.
    await page.getByText('Step 2 · Choose companion MCPs').waitFor();
  } finally {
    await w.close();
  }
});
