// Records exchanged with the back end.
// Field names are the back end's own (snake_case); argument keys sent with commands are camelCase.

export type CompanionId = 'zelvane' | 'notebooklm' | 'foundry' | 'notion' | 'obsidian';
export type OptionalCompanionId = Exclude<CompanionId, 'zelvane'>;

/** Which companions the user chose. */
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

/** The persisted settings record, in its field order. */
export interface BrimorSettings {
  companions: CompanionFlags;
  obsidian: ObsidianSettings;
  foundry: FoundrySettings;
  notion: NotionSettings;
  managed_server_keys: string[];
}

/** Reply of `check_claude_desktop`. */
export interface ClaudeDesktopStatus {
  installed: boolean;
  config_path: string | null;
  download_url: string;
}

/** Reply of `get_system_info`; the page has no function for it. */
export interface SystemInfo {
  platform: string;
  claude_installed: boolean;
  claude_config_path: string | null;
  claude_download_url: string;
}

/** What the dependency check found. */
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

/** Reply of `install_dependencies`. */
export interface InstallResult {
  status: DependencyStatus;
  messages: string[];
}

/** Result of a configuration write. */
export interface ConfigWriteResult {
  config_path: string;
  backup_path: string | null;
  created: boolean;
}

/** A piece of the log file. */
export interface LogTail {
  content: string;
  offset: number;
  path: string;
}

/** A connected flag and a message. */
export type AuthStatus = [connected: boolean, message: string];

/** The installed server's `index.js` path and the release version. */
export type FoundryInstallInfo = [indexJs: string, version: string];

/** A detected flag and Foundry's data folder, or null. */
export type FoundryDataStatus = [detected: boolean, dataFolder: string | null];

/** A vault found in Obsidian's own list. */
export interface ObsidianVault {
  id: string;
  path: string;
  name: string;
  exists: boolean;
}

/** One verification check and the whole report. */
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

/** Readiness reported by the step-4 panel. */
export type CompanionReadiness = Partial<Record<OptionalCompanionId, boolean>>;

export type BannerKind = 'info' | 'success' | 'error';

export interface BannerState {
  kind: BannerKind;
  message: string;
}
