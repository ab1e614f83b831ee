// Records exchanged with the back end (Parts 1.102, 2.101, 2.106, 3.103, 3.104, 3.105, 3.106).
// Field names are the back end's own (snake_case); argument keys sent with commands are camelCase.

export type CompanionId = 'zelvane' | 'notebooklm' | 'foundry' | 'notion' | 'obsidian';
export type OptionalCompanionId = Exclude<CompanionId, 'zelvane'>;

/** Which companions the user chose (Part 1.102). */
export interface CompanionFlags {
  notebooklm: boolean;
  foundry: boolean;
  notion: boolean;
  obsidian: boolean;
}

export interface ObsidianVaultSelection {
  path: string;
  name?: string | null;
  use_mcpvault?: boolean | null;
}

export interface ObsidianSettings {
  vaults: ObsidianVaultSelection[];
  prefer_mcpvault: boolean;
}

export interface FoundrySettings {
  host: string;
  port: number;
  mode: string;
  checklist_acknowledged: boolean;
  version: string | null;
}

export interface NotionSettings {
  connected: boolean;
}

/** The persisted settings record, in its field order (Part 1.102). */
export interface BrimorSettings {
  companions: CompanionFlags;
  obsidian: ObsidianSettings;
  foundry: FoundrySettings;
  notion: NotionSettings;
  managed_server_keys: string[];
}

/** Reply of `check_claude_desktop` (Part 3.103). */
export interface ClaudeDesktopStatus {
  installed: boolean;
  config_path: string | null;
  download_url: string;
}

/** Reply of `get_system_info` (Part 3.103); the page has no function for it. */
export interface SystemInfo {
  platform: string;
  claude_installed: boolean;
  claude_config_path: string | null;
  claude_download_url: string;
}

/** Part 2.101. */
export interface DependencyStatus {
  node_ready: boolean;
  npx_path: string | null;
  uv_ready: boolean;
  uv_path: string | null;
  notebooklm_ready: boolean;
  notebooklm_mcp_path: string | null;
  nlm_path: string | null;
  details: string[];
}

/** Reply of `install_dependencies` (Part 3.104). */
export interface InstallResult {
  status: DependencyStatus;
  messages: string[];
}

/** Part 1.104 / 3.105. */
export interface ConfigWriteResult {
  config_path: string;
  backup_path: string | null;
  created: boolean;
}

/** Part 1.101. */
export interface LogTail {
  content: string;
  offset: number;
  path: string;
}

/** A connected flag and a message (Parts 2.104, 2.105, 3.103). */
export type AuthStatus = [connected: boolean, message: string];

/** The installed server's `index.js` path and the release version (Part 2.106). */
export type FoundryInstallInfo = [indexJs: string, version: string];

/** A detected flag and Foundry's data folder, or null (Part 3.103). */
export type FoundryDataStatus = [detected: boolean, dataFolder: string | null];

/** A vault found in Obsidian's own list (Part 3.103). */
export interface ObsidianVault {
  id: string;
  path: string;
  name: string;
  exists: boolean;
}

/** Part 3.106. */
export interface VerifyCheck {
  id: string;
  label: string;
  passed: boolean;
  detail: string | null;
  fix_hint: string | null;
  blocking: boolean;
}

export interface VerifyReport {
  all_passed: boolean;
  checks: VerifyCheck[];
  config_path: string | null;
}

/** Readiness reported by the step-4 panel (Part 3.109). */
export type CompanionReadiness = Partial<Record<OptionalCompanionId, boolean>>;

export type BannerKind = 'info' | 'success' | 'error';

export interface BannerState {
  kind: BannerKind;
  message: string;
}
