import { describe, expect, it } from 'vitest';
import {
  AUTHORS,
  CLAUDE_DOWNLOAD_URL,
  companionCatalog,
  companionLogoPath,
  defaultSettings,
  getCompanion,
  hasOptionalCompanions,
  optionalCompanionIds,
  SOURCE_URLS,
  welcomeHighlights,
  withoutScheme,
} from './constants';

describe('shared page constants', () => {
  it('lists the optional companions in card order', () => {
    expect(optionalCompanionIds).toEqual(['notebooklm', 'foundry', 'notion', 'obsidian']);
  });

  it('has five catalog records in order, only zelvane required', () => {
    expect(companionCatalog.map((c) => c.id)).toEqual(['zelvane', 'notebooklm', 'foundry', 'notion', 'obsidian']);
    expect(companionCatalog.map((c) => c.optional)).toEqual([false, true, true, true, true]);
    expect(companionCatalog.map((c) => c.displayName)).toEqual([
      'Zelvane AI',
      'NotebookLM',
      'Foundry VTT',
      'Notion',
      'Obsidian',
    ]);
    expect(companionCatalog.map((c) => c.logoFile)).toEqual([
      'zelvane.png',
      'notebooklm.svg',
      'foundry.svg',
      'notion.svg',
      'obsidian.svg',
    ]);
  });

  it('carries the author lines and source links', () => {
    expect(getCompanion('zelvane').author).toBe('Zelvane');
    expect(getCompanion('notion').author).toBe('Notion');
    expect(getCompanion('notebooklm').author).toBe('jacob-bd (notebooklm-mcp-cli, MIT)');
    expect(getCompanion('foundry').author).toBe('adambdooley (foundry-vtt-mcp)');
    expect(getCompanion('obsidian').author).toBe('bitbonsai (mcpvault)');
    expect(AUTHORS.foundry).toBe(getCompanion('foundry').author);
    expect(getCompanion('zelvane').sourceLinks).toEqual([{ label: 'Zelvane MCP', url: 'https://zelvane.ai' }]);
    expect(getCompanion('notebooklm').sourceLinks).toEqual([
      { label: 'GitHub — notebooklm-mcp-cli', url: 'https://github.com/jacob-bd/notebooklm-mcp-cli' },
    ]);
    expect(getCompanion('foundry').sourceLinks).toEqual([
      { label: 'GitHub — foundry-vtt-mcp', url: 'https://github.com/adambdooley/foundry-vtt-mcp' },
      { label: 'Foundry module listing', url: 'https://foundryvtt.com/packages/foundry-mcp-bridge' },
    ]);
    expect(getCompanion('notion').sourceLinks).toEqual([
      { label: 'Notion MCP docs', url: 'https://developers.notion.com/docs/mcp' },
    ]);
    expect(getCompanion('obsidian').sourceLinks).toEqual([
      { label: 'GitHub — mcpvault', url: 'https://github.com/bitbonsai/mcpvault' },
      {
        label: 'MCP filesystem server (fallback)',
        url: 'https://github.com/modelcontextprotocol/servers/tree/main/src/filesystem',
      },
    ]);
    expect(Object.values(SOURCE_URLS).every((u) => u.startsWith('https://'))).toBe(true);
  });

  it('carries the catalog texts', () => {
    expect(getCompanion('zelvane').description).toBe(
      'Campaign memory for TTRPG groups — sessions, timelines, characters, and more.',
    );
    expect(getCompanion('notion').whyInstall).toBe(
      'Sync campaign wikis, session notes, and planning docs between Claude and Notion.',
    );
    expect(getCompanion('obsidian').description).toBe(
      'Connect local Obsidian vaults so Claude can search and edit your markdown notes.',
    );
  });

  it('getCompanion and companionLogoPath refuse unknown ids', () => {
    expect(() => getCompanion('discord')).toThrow('Unknown companion: discord');
    expect(() => companionLogoPath('Zelvane')).toThrow('Unknown companion: Zelvane');
    expect(companionLogoPath('zelvane')).toBe('/companion-logos/zelvane.png');
    expect(companionLogoPath('obsidian')).toBe('/companion-logos/obsidian.svg');
  });

  it('hasOptionalCompanions is true when any optional flag is true', () => {
    const s = defaultSettings();
    expect(hasOptionalCompanions(s)).toBe(false);
    for (const id of optionalCompanionIds) {
      const t = defaultSettings();
      t.companions[id] = true;
      expect(hasOptionalCompanions(t)).toBe(true);
    }
  });

  it('defaultSettings returns a fresh record with the back-end defaults', () => {
    const a = defaultSettings();
    expect(a).toEqual({
      companions: { notebooklm: false, foundry: false, notion: false, obsidian: false },
      obsidian: { vaults: [], prefer_mcpvault: true },
      foundry: { host: 'localhost', port: 31415, mode: 'local', checklist_acknowledged: false, version: null },
      notion: { connected: false },
      managed_server_keys: ['zelvane-ai'],
    });
    expect(Object.keys(a)).toEqual(['companions', 'obsidian', 'foundry', 'notion', 'managed_server_keys']);
    a.companions.foundry = true;
    a.managed_server_keys.push('foundry-mcp');
    expect(defaultSettings().companions.foundry).toBe(false);
    expect(defaultSettings().managed_server_keys).toEqual(['zelvane-ai']);
  });

  it('has five welcome highlights in catalog order', () => {
    expect(welcomeHighlights.map((h) => h.id)).toEqual(['zelvane', 'notebooklm', 'foundry', 'notion', 'obsidian']);
  });

  it('writes the download page without its scheme', () => {
    expect(CLAUDE_DOWNLOAD_URL).toBe('https://claude.ai/download');
    expect(withoutScheme(CLAUDE_DOWNLOAD_URL)).toBe('claude.ai/download');
    expect(withoutScheme('http://x.test/a')).toBe('x.test/a');
  });
});
