// Props for rendering one step body on its own in a test.

import { vi } from 'vitest';
import { defaultSettings } from '../constants';
import type { StepProps } from '../steps';

export function stepProps(overrides: Partial<StepProps> = {}): StepProps {
  return {
    busy: false,
    runWithStatus: vi.fn(async () => {}),
    settings: defaultSettings(),
    setSettings: vi.fn(),
    claudeStatus: null,
    onDownloadClaude: vi.fn(),
    onCheckClaude: vi.fn(),
    zelvaneConnected: null,
    setZelvaneConnected: vi.fn(),
    setReadiness: vi.fn(),
    verifyReport: null,
    setVerifyReport: vi.fn(),
    copiedPromptId: null,
    onCopyPrompt: vi.fn(),
    onManageCompanions: vi.fn(),
    showError: vi.fn(),
    ...overrides,
  };
}
