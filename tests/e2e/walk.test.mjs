// Whole walks through the wizard, "Welcome" to "Setup complete!", against the real back end with
// stand-in tools: the runtime comes from a loopback download server, its npx signs in at once,
// Claude Desktop is a stand-in program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openWizard, offlineExcept, main, success, walkToCompanionSetup, finishWalk } from './harness.mjs';
import {
  NODE_DOWNLOAD_PATH,
  installFoundry,
  runtimeZip,
  startDownloadServer,
  writeObsidianVaults,
} from './standins.mjs';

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

const configOf = (sandbox) => {
  const p = join(sandbox.roaming, 'Claude/claude_desktop_config.json');
  return existsSync(p) ? JSON.parse(readFileSync(p, 'utf8')) : null;
};
const serverKeys = (sandbox) => Object.keys(configOf(sandbox)?.mcpServers ?? {}).sort();

test('the walk with no optional companion, then removal after the confirmation and back to the companions', async () => {
  const w = await openWizard(browser, (sb) => sb.installClaude(), hostArgs);
  const { page, sandbox } = w;
  try {
    await walkToCompanionSetup(page, []);
    // No optional companion: step 4 has no section to complete.
    assert.equal(await page.getByRole('region').count(), 0);
    const checks = await finishWalk(page);
    assert.deepEqual(checks, [
      ['✓', 'Claude Desktop config file exists'],
      ['✓', 'Claude Desktop config is valid JSON'],
      ['✓', 'zelvane-ai MCP entry is configured for OAuth'],
      ['✓', 'Zelvane OAuth login appears valid'],
    ]);
    assert.deepEqual(serverKeys(sandbox), ['zelvane-ai']);
    // The runtime came from the download server.
    assert.ok(existsSync(join(sandbox.local, 'ai.tolvenka.brimor/runtime/node/node.exe')));

    // Cancelled at the confirmation: nothing is removed.
    const remove = page.getByRole('toolbar', { name: 'Setup actions' }).getByRole('button', { name: 'Uninstall managed MCP entries' });
    page.once('dialog', (d) => d.dismiss());
    await remove.click();
    await page.waitForTimeout(300);
    assert.deepEqual(serverKeys(sandbox), ['zelvane-ai']);
    let asked = '';
    page.once('dialog', (d) => {
      asked = d.message();
      d.accept();
    });
    await remove.click();
    await success(page, 'Managed MCP entries removed. Restart Claude Desktop.');
    assert.match(asked, /remove/i);
    assert.deepEqual(serverKeys(sandbox), []);

    await page.getByRole('button', { name: 'Manage companions' }).click();
    await main(page, 'Companions');
    assert.equal(await page.locator('.success-banner, .error-banner').count(), 0, 'the banner is cleared');
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('the walk with Notion and Obsidian: both sign-ins, two vaults from Obsidian, every check passed', async () => {
  let vaults;
  const w = await openWizard(
    browser,
    (sb) => {
      sb.installClaude();
      vaults = writeObsidianVaults(sb, ['Campaign', 'Lore']);
    },
    hostArgs,
  );
  const { page, sandbox } = w;
  try {
    await walkToCompanionSetup(page, ['Notion', 'Obsidian']);
    // The gate holds until both are set up.
    await page.getByRole('button', { name: 'Save & Continue' }).click();
    await page.locator('.error-banner').getByText('Complete setup for each selected companion before continuing.').waitFor();

    const notion = page.getByRole('region', { name: 'Notion' });
    await notion.getByRole('button', { name: 'Connect Notion' }).click();
    await success(page, 'Notion connected.');

    const obsidian = page.getByRole('region', { name: 'Obsidian' });
    // Detected on entry, both existing vaults chosen.
    for (const name of ['Campaign', 'Lore'])
      assert.equal(await obsidian.getByRole('checkbox', { name: new RegExp(`^${name}`) }).isChecked(), true, name);
    await obsidian.getByRole('button', { name: 'Save Vault Connections' }).click();
    await success(page, 'Done.');

    const checks = await finishWalk(page);
    assert.ok(checks.every(([mark]) => mark === '✓'), JSON.stringify(checks));
    assert.ok(checks.some(([, label]) => label === 'Notion OAuth session appears valid'));
    assert.equal(checks.filter(([, label]) => label.startsWith('Vault path exists')).length, 2);
    const config = configOf(sandbox);
    const servers = Object.keys(config.mcpServers).sort();
    assert.ok(servers.includes('zelvane-ai') && servers.includes('notion'), servers.join());
    const obsidianServers = servers.filter((k) => k !== 'zelvane-ai' && k !== 'notion');
    assert.equal(obsidianServers.length, 2, servers.join());
    for (const path of vaults) assert.ok(JSON.stringify(config.mcpServers).includes(JSON.stringify(path).slice(1, -1)), path);
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});

test('a failed optional check shows "○" and Finish still passes', async () => {
  // Foundry is set up, but nothing listens for its bridge (Claude Desktop has not started it).
  const w = await openWizard(
    browser,
    (sb) => {
      sb.installClaude();
      installFoundry(sb);
    },
    hostArgs,
  );
  const { page } = w;
  try {
    await walkToCompanionSetup(page, ['Foundry VTT']);
    const foundry = page.getByRole('region', { name: 'Foundry VTT' });
    await foundry.getByText('MCP server installed', { exact: true }).waitFor();
    await foundry.getByText('Foundry module installed', { exact: true }).waitFor();
    await foundry.getByRole('checkbox', { name: /must be enabled per world/ }).check();
    const checks = await finishWalk(page);
    const optional = checks.filter(([mark]) => mark !== '✓');
    assert.deepEqual(optional, [['○', 'Foundry MCP server listening (optional — after Claude restart)']]);
    assert.deepEqual(w.errors, []);
  } finally {
    await w.close();
  }
});
