// Shared page constants and functions, used by every step of the wizard.

import type { BrimorSettings, CompanionId, OptionalCompanionId } from './types';

/** Claude Desktop's download page (the page that `open_claude_download` opens). */
export const CLAUDE_DOWNLOAD_URL = 'https://claude.ai/download';

/** The maker's service: its MCP service and web application. */
export const ZELVANE_URL = 'https://zelvane.ai';

/** The host of the maker's web application, where the Zelvane sign-in page is. */
export const ZELVANE_APP_HOST = 'app.zelvane.ai';

/** Addresses of the catalog's source links, by role. */
export const SOURCE_URLS = {
  zelvaneMcp: ZELVANE_URL,
  notebooklmMcpCli: 'https://github.com/jacob-bd/notebooklm-mcp-cli',
  foundryVttMcp: 'https://github.com/adambdooley/foundry-vtt-mcp',
  foundryModuleListing: 'https://foundryvtt.com/packages/foundry-mcp-bridge',
  notionMcpDocs: 'https://developers.notion.com/docs/mcp',
  mcpvault: 'https://github.com/bitbonsai/mcpvault',
  mcpFilesystemServer: 'https://github.com/modelcontextprotocol/servers/tree/main/src/filesystem',
} as const;

/** Author lines of the three community integrations. */
export const AUTHORS = {
  notebooklm: 'jacob-bd (notebooklm-mcp-cli, MIT)',
  foundry: 'adambdooley (foundry-vtt-mcp)',
  obsidian: 'bitbonsai (mcpvault)',
} as const;

/** The product logo shown in the page header. */
export const LOGO_PATH = '/logo.png';

/** The product title shown in the header. */
export const PRODUCT_TITLE = 'Zelvane Brimor';

/** An address written without its scheme ("https://claude.ai/download" → "claude.ai/download"). */
export function withoutScheme(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');
}

export interface SourceLink {
  label: string;
  url: string;
}

export interface CompanionInfo {
  id: CompanionId;
  displayName: string;
  description: string;
  whyInstall: string;
  author: string;
  /** File name under "/companion-logos/". */
  logoFile: string;
  sourceLinks: SourceLink[];
  optional: boolean;
}

/** The optional companions, in the order of the step-2 cards and of the step-4 readiness gate. */
export const optionalCompanionIds: readonly OptionalCompanionId[] = ['notebooklm', 'foundry', 'notion', 'obsidian'];

export const companionCatalog: readonly CompanionInfo[] = [
  {
    id: 'zelvane',
    displayName: 'Zelvane AI',
    description: 'Campaign memory for TTRPG groups — sessions, timelines, characters, and more.',
    whyInstall: 'Required core integration. Gives Claude access to your Zelvane campaign data.',
    author: 'Zelvane',
    logoFile: 'zelvane.png',
    sourceLinks: [{ label: 'Zelvane MCP', url: SOURCE_URLS.zelvaneMcp }],
    optional: false,
  },
  {
    id: 'notebooklm',
    displayName: 'NotebookLM',
    description: 'Google NotebookLM audio overviews, infographics, and notebooks via a community CLI.',
    whyInstall: 'Turn campaign notes into AI-generated podcast episodes from Claude.',
    author: AUTHORS.notebooklm,
    logoFile: 'notebooklm.svg',
    sourceLinks: [{ label: 'GitHub — notebooklm-mcp-cli', url: SOURCE_URLS.notebooklmMcpCli }],
    optional: true,
  },
  {
    id: 'foundry',
    displayName: 'Foundry VTT',
    description: 'Read and manage your Foundry world — journals, actors, scenes, and compendiums.',
    whyInstall: 'Let Claude work with your live Foundry campaign data and create in-world content.',
    author: AUTHORS.foundry,
    logoFile: 'foundry.svg',
    sourceLinks: [
      { label: 'GitHub — foundry-vtt-mcp', url: SOURCE_URLS.foundryVttMcp },
      { label: 'Foundry module listing', url: SOURCE_URLS.foundryModuleListing },
    ],
    optional: true,
  },
  {
    id: 'notion',
    displayName: 'Notion',
    description: 'Official Notion MCP — read and write pages in your Notion workspace.',
    whyInstall: 'Sync campaign wikis, session notes, and planning docs between Claude and Notion.',
    author: 'Notion',
    logoFile: 'notion.svg',
    sourceLinks: [{ label: 'Notion MCP docs', url: SOURCE_URLS.notionMcpDocs }],
    optional: true,
  },
  {
    id: 'obsidian',
    displayName: 'Obsidian',
    description: 'Connect local Obsidian vaults so Claude can search and edit your markdown notes.',
    whyInstall: 'Use Claude with your personal knowledge base and campaign notes on disk.',
    author: AUTHORS.obsidian,
    logoFile: 'obsidian.svg',
    sourceLinks: [
      { label: 'GitHub — mcpvault', url: SOURCE_URLS.mcpvault },
      { label: 'MCP filesystem server (fallback)', url: SOURCE_URLS.mcpFilesystemServer },
    ],
    optional: true,
  },
];

/** The catalog record with the given id; any other id raises "Unknown companion: {id}". */
export function getCompanion(id: string): CompanionInfo {
  const found = companionCatalog.find((c) => c.id === id);
  if (!found) throw new Error(`Unknown companion: ${id}`);
  return found;
}

/** "/companion-logos/" followed by the record's logo file (same error for unknown ids). */
export function companionLogoPath(id: string): string {
  return `/companion-logos/${getCompanion(id).logoFile}`;
}

/** True when any optional companion is selected in the record's `companions`. */
export function hasOptionalCompanions(settings: BrimorSettings): boolean {
  return optionalCompanionIds.some((id) => settings.companions[id] === true);
}

/** True when the given optional companion is selected in the record. */
export function isSelected(settings: BrimorSettings, id: OptionalCompanionId): boolean {
  return settings.companions[id] === true;
}

/** Text with bold runs: plain strings and `{ strong }` segments, rendered in order. */
export type RichText = ReadonlyArray<string | { strong: string }>;

export interface WelcomeHighlight {
  id: CompanionId;
  role: RichText;
}

/** The five entries of the welcome step's list, in catalog order. */
export const welcomeHighlights: readonly WelcomeHighlight[] = [
  {
    id: 'zelvane',
    role: [
      'ask Claude with live access to your campaign via MCP; build session handouts, timelines, and recap docs as ',
      { strong: 'Artifacts' },
      " in Claude's side panel; and keep every update anchored in your source-of-truth campaign record",
    ],
  },
  {
    id: 'notebooklm',
    role: [
      'turn Zelvane session notes into podcast-style recaps, player briefings, audio overviews, and infographics of factions, locations, and key story beats',
    ],
  },
  {
    id: 'foundry',
    role: ['draft quests and NPCs from Zelvane context, search compendiums, and push new content into your live world'],
  },
  {
    id: 'notion',
    role: ['publish session summaries and wiki pages from Zelvane so player-facing docs stay aligned with the table'],
  },
  {
    id: 'obsidian',
    role: ['search and update vault notes grounded in your Zelvane history — session write-ups, handouts, and GM references'],
  },
];

/** A fresh settings record with the back end's default values. */
export function defaultSettings(): BrimorSettings {
  return {
    companions: { notebooklm: false, foundry: false, notion: false, obsidian: false },
    obsidian: { vaults: [], prefer_mcpvault: true },
    foundry: { host: 'localhost', port: 31415, mode: 'local', checklist_acknowledged: false, version: null },
    notion: { connected: false },
    managed_server_keys: ['zelvane-ai'],
  };
}
