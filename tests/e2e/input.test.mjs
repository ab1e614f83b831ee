// Typing, keys, focus, names and layout in the shipped page, as a person drives it in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openWizard, offlineExcept, eventually, main, success, walkToCompanionSetup, finishWalk } from './harness.mjs';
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

const settingsPath = (sandbox) => join(sandbox.roaming, 'ai.tolvenka.brimor/brimor-settings.json');
const storedSettings = (sandbox) => {
  const p = settingsPath(sandbox);
  return existsSync(p) ? JSON.parse(readFileSync(p, 'utf8')) : null;
};
const withFoundry = (sb) => {
  sb.installClaude();
  installFoundry(sb);
};
// What has the focus, as "tag:text".
const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return a === document.body ? 'body' : `${a.tagName.toLowerCase()}:${a.textContent}`;
  });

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

test('a Bridge port no port can be stores 31415, and a refused save of the acknowledgement is shown', async () => {
  const w = await openWizard(browser, withFoundry, hostArgs);
  const { page, sandbox } = w;
  try {
    await walkToCompanionSetup(page, ['Foundry VTT']);
    const foundry = page.getByRole('region', { name: 'Foundry VTT' });
    await foundry.getByText('Advanced — hosted Foundry').click();
    const port = foundry.getByLabel('Bridge port');
    const box = foundry.getByRole('checkbox', { name: /must be enabled per world/ });
    for (const typed of ['70000', '-5', '3.5']) {
      await port.selectText();
      await port.pressSequentially(typed);
      await box.click();
      // The box's save stores the whole record, with the port it may hold.
      const want = await box.isChecked();
      await eventually(() => storedSettings(sandbox)?.foundry.checklist_acknowledged === want);
      const saved = storedSettings(sandbox);
      assert.equal(saved.foundry.port, 31415, typed);
      assert.equal(saved.foundry.checklist_acknowledged, await box.isChecked(), typed);
      assert.equal(await page.locator('.error-banner').count(), 0, typed);
    }

    // The settings file cannot be written any more: the box's save fails, and says so.
    const ticked = await box.isChecked();
    rmSync(settingsPath(sandbox));
    mkdirSync(settingsPath(sandbox));
    await box.click();
    await page.locator('.error-banner').waitFor();
    assert.ok((await page.locator('.error-banner').textContent()).length > 0);
    assert.equal(await box.isChecked(), ticked, 'the box shows what is stored');
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('the focus goes to the replacement of the control that ran an action', async () => {
  const w = await openWizard(browser, (sb) => sb.installClaude(), hostArgs);
  const { page } = w;
  try {
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByText('Found', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Continue' }).click();
    await main(page, 'Companions');
    await page.getByRole('button', { name: 'Continue' }).click();
    await main(page, 'Zelvane');

    // Replaced: "Connect" gives way to the connected row.
    await page.getByRole('button', { name: 'Connect Zelvane Account' }).focus();
    await page.keyboard.press('Enter');
    await success(page, 'Zelvane account connected.');
    assert.equal(await focused(page), 'button:Disconnect Zelvane Account');
    await page.keyboard.press('Enter');
    await success(page, 'Zelvane account disconnected.');
    assert.equal(await focused(page), 'button:Connect Zelvane Account');
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('a busy action keeps the focus on its button', async () => {
  const w = await openWizard(browser, (sb) => sb.installClaude(), hostArgs);
  const { page } = w;
  try {
    await walkToCompanionSetup(page, ['Obsidian']);
    const detect = page.getByRole('region', { name: 'Obsidian' }).getByRole('button', { name: 'Detect Vaults' });
    await detect.focus();
    await page.keyboard.press('Enter');
    await success(page, 'Vault list refreshed.');
    assert.equal(await focused(page), 'button:Detect Vaults');
    // The next Tab goes on from there, not from the top of the page.
    await page.keyboard.press('Tab');
    assert.notEqual(await focused(page), 'body');
    assert.equal(await page.evaluate(() => document.querySelector('main').contains(document.activeElement)), true);
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('nothing on the finish step is wider than the window', async () => {
  const w = await openWizard(browser, (sb) => sb.installClaude(), hostArgs);
  const { page } = w;
  try {
    await walkToCompanionSetup(page, ['Notion']);
    await page.getByRole('region', { name: 'Notion' }).getByRole('button', { name: 'Connect Notion' }).click();
    await success(page, 'Notion connected.');
    await finishWalk(page);
    const copy = page.getByRole('button', { name: 'Copy Sync campaign wiki to Notion prompt' });
    for (const width of [480, 640, 720, 1024, 1440]) {
      await page.setViewportSize({ width, height: 660 });
      for (const hovered of [false, true]) {
        if (hovered) await copy.hover();
        else await page.mouse.move(0, 0);
        const sizes = await page.evaluate(() =>
          [document.documentElement, document.body, document.querySelector('main')].map((e) => [e.scrollWidth, e.clientWidth]),
        );
        for (const [scroll, client] of sizes) assert.ok(scroll <= client, `${width} px, hovered ${hovered}: ${JSON.stringify(sizes)}`);
      }
    }

    // "Manage companions" shows step 2 from the top, focused, in its first frame.
    await page.setViewportSize({ width: 720, height: 380 });
    assert.ok(await page.evaluate(() => {
      const m = document.querySelector('main');
      m.scrollTop = m.scrollHeight;
      return m.scrollTop > 0;
    }), 'the finish step scrolls');
    await recordFrames(page);
    await page.getByRole('button', { name: 'Manage companions' }).click();
    await main(page, 'Companions');
    await page.waitForTimeout(200);
    const first = (await stopFrames(page)).find((f) => f.step === 'Companions');
    assert.deepEqual(first, { step: 'Companions', scrollTop: 0, focus: 'h2:Optional companion MCPs' });
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('a companion card names its checkbox by the companion and describes it by the rest', async () => {
  const w = await openWizard(browser, (sb) => sb.installClaude());
  const { page } = w;
  try {
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByText('Found', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Continue' }).click();
    await main(page, 'Companions');
    const cdp = await page.context().newCDPSession(page);
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '.companion-card input[type=checkbox]' });
    const seen = [];
    for (const nodeId of nodeIds) {
      const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
      seen.push([nodes[0].role.value, nodes[0].name?.value, nodes[0].description?.value ?? '']);
    }
    assert.deepEqual(
      seen.map(([role, name]) => [role, name]),
      [['checkbox', 'NotebookLM'], ['checkbox', 'Foundry VTT'], ['checkbox', 'Notion'], ['checkbox', 'Obsidian']],
    );
    const [, , foundry] = seen[1];
    for (const part of ['adambdooley (foundry-vtt-mcp)', 'Read and manage your Foundry world', 'Why add this?', 'Foundry module listing'])
      assert.ok(foundry.includes(part), `${part} in ${foundry}`);
    // The whole card still toggles it.
    await page.locator('.companion-card__description').nth(2).click();
    assert.equal(await page.getByRole('checkbox', { name: 'Notion', exact: true }).isChecked(), true);
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});
