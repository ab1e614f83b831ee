// The page's start-up calls: find Claude Desktop, then load the saved selections, in that order.

import { api } from './api';
import type { BrimorSettings, ClaudeDesktopStatus } from './types';

export interface StartupCalls {
  claudeStatus: Promise<ClaudeDesktopStatus>;
  selections: Promise<BrimorSettings>;
}

/** Sends both calls; the wizard takes their answers once it is rendered. */
export function sendStartupCalls(): StartupCalls {
  return { claudeStatus: api.checkClaudeDesktop(), selections: api.getSelections() };
}
