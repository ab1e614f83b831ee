// The page's command layer: one function per back-end command, over the bridge
// object `window.__BRIMOR__` that the shell injects. Every function resolves with the command's
// JSON reply or rejects with the command's error text, a string, exactly as the back end sent it.

import type { BrimorBridge } from './bridge';
import type {
  AuthStatus,
  BrimorSettings,
  ClaudeDesktopStatus,
  ConfigWriteResult,
  DependencyStatus,
  FoundryDataStatus,
  FoundryInstallInfo,
  InstallResult,
  LogTail,
  ObsidianVault,
  VerifyReport,
} from './types';

/** The rejection text of every call made where no shell has injected the bridge (a plain browser). */
export const BRIDGE_MISSING_TEXT =
  'The Zelvane Brimor back end is not available: this page only works inside the Zelvane Brimor app.';

/** The one back-end event the page subscribes to. */
export const INSTALL_PROGRESS_EVENT = 'install-progress';

/** The injected bridge, read at each call (the shell injects it before page scripts run). */
function bridge(): BrimorBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__BRIMOR__;
}

/**
 * The display text of a failure: a string as it came (a command's error text), the message of an
 * Error, or, for anything else, its JSON text.
 */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason === undefined) return 'undefined';
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

/** Invokes one command; the arguments are always sent as an object (empty when there are none). */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b || typeof b.invoke !== 'function') throw BRIDGE_MISSING_TEXT;
  try {
    return (await b.invoke(cmd, args)) as T;
  } catch (reason) {
    // The bridge rejects with the command's error text; keep it a plain string whatever it was.
    throw errorText(reason);
  }
}

/** Subscribes to a back-end event; resolves with the function that removes the subscription. */
export async function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const b = bridge();
  if (!b || typeof b.listen !== 'function') throw BRIDGE_MISSING_TEXT;
  try {
    return await b.listen(event, handler);
  } catch (reason) {
    throw errorText(reason);
  }
}

/** A sign-in check's answer, unpacked from the wire's `[connected, message]` pair. */
export interface SignInState {
  connected: boolean;
  message: string;
}

/** The installed Foundry MCP server, unpacked from the wire's `[indexJs, version]` pair. */
export interface FoundryServer {
  indexJs: string;
  version: string;
}

/** Foundry's data folder, unpacked from the wire's `[detected, dataFolder]` pair. */
export interface FoundryData {
  detected: boolean;
  dataFolder: string | null;
}

const signInState = ([connected, message]: AuthStatus): SignInState => ({ connected, message });

/**
 * The 32 command functions (every command but `get_system_info`). Replies that the back end sends
 * as pairs are unpacked into named fields here, so callers never index them.
 */
export const api = {
  /** Not called by the page. */
  detectPlatform: () => invoke<string>('detect_platform'),
  checkClaudeDesktop: () => invoke<ClaudeDesktopStatus>('check_claude_desktop'),
  installDependencies: (installNotebooklm: boolean) =>
    invoke<InstallResult>('install_dependencies', { installNotebooklm }),
  getDependencyStatus: () => invoke<DependencyStatus>('get_dependency_status'),
  runZelvaneOauth: () => invoke<string>('run_zelvane_oauth'),
  checkZelvaneOauth: () => invoke<AuthStatus>('check_zelvane_oauth').then(signInState),
  runNotionOauth: () => invoke<string>('run_notion_oauth'),
  checkNotionOauth: () => invoke<AuthStatus>('check_notion_oauth').then(signInState),
  getSelections: () => invoke<BrimorSettings>('get_selections'),
  /** Always sends the whole record; the page ignores the record the command answers with. */
  saveSelections: (selections: BrimorSettings) => invoke<BrimorSettings>('save_selections', { selections }),
  detectObsidianVaults: () => invoke<ObsidianVault[]>('detect_obsidian_vaults'),
  installFoundryMcp: () =>
    invoke<FoundryInstallInfo>('install_foundry_mcp').then(([indexJs, version]): FoundryServer => ({ indexJs, version })),
  installFoundryModule: () => invoke<string>('install_foundry_module'),
  saveCompanionConfig: () => invoke<ConfigWriteResult>('save_companion_config'),
  /** Not called by the page (step 3 writes the full managed set through `saveCompanionConfig`). */
  saveZelvaneConfig: () => invoke<ConfigWriteResult>('save_zelvane_config'),
  disconnectZelvaneOauth: () => invoke<null>('disconnect_zelvane_oauth'),
  disconnectNotionOauth: () => invoke<null>('disconnect_notion_oauth'),
  disconnectNotebooklmAuth: () => invoke<null>('disconnect_notebooklm_auth'),
  checkFoundryInstalled: () => invoke<boolean>('check_foundry_installed'),
  checkFoundryModuleInstalled: () => invoke<boolean>('check_foundry_module_installed'),
  checkFoundryDataDetected: () =>
    invoke<FoundryDataStatus>('check_foundry_data_detected').then(
      ([detected, dataFolder]): FoundryData => ({ detected, dataFolder }),
    ),
  runNotebooklmLogin: () => invoke<string>('run_notebooklm_login'),
  checkNotebooklmAuth: () => invoke<AuthStatus>('check_notebooklm_auth').then(signInState),
  verifySetup: () => invoke<VerifyReport>('verify_setup'),
  /** Not called by the page. */
  getLogs: () => invoke<LogTail>('get_logs'),
  /** Not called by the page. */
  getLogTail: (offset: number) => invoke<LogTail>('get_log_tail', { offset }),
  repairInstallation: () => invoke<ConfigWriteResult>('repair_installation'),
  removeManagedEntries: () => invoke<string>('remove_managed_entries'),
  openClaudeDownload: () => invoke<null>('open_claude_download'),
  /** Not called by the page. */
  openExternalUrl: (url: string) => invoke<null>('open_external_url', { url }),
  restartClaudeDesktop: () => invoke<null>('restart_claude_desktop'),
  /** Not called by the page. */
  openLogsFolder: () => invoke<null>('open_logs_folder'),
};

export type Api = typeof api;
