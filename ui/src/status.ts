// The busy wrapper through which every long action of the page runs.

import { errorText } from './api';
import type { BannerState } from './types';

/** The result text shown when an action completes with no text of its own. */
export const DEFAULT_SUCCESS_TEXT = 'Done.';

/**
 * An action run by `runWithStatus`. It may complete with a text (shown as the success message when
 * it is not blank) or with anything else; it fails with an Error raised by the page or with a
 * rejected command's error text.
 */
export type StatusAction = () => Promise<unknown> | unknown;

export type RunWithStatus = (text: string, action: StatusAction) => Promise<void>;

/** The banner for an action's outcome. */
export function outcomeBanner(result: unknown): BannerState {
  if (typeof result === 'string' && result.trim() !== '') return { kind: 'success', message: result };
  return { kind: 'success', message: DEFAULT_SUCCESS_TEXT };
}

/** The banner for an action's failure: the page's own message, or the command's text verbatim. */
export function failureBanner(reason: unknown): BannerState {
  return { kind: 'error', message: errorText(reason) };
}

/**
 * Builds `runWithStatus` over the two state setters it drives:
 * busy on and an info banner with `text`, await the action, then a success banner (the action's
 * non-blank text, else "Done.") or an error banner (the failure's text), and busy off in every case.
 */
export function createRunWithStatus(
  setBusy: (busy: boolean) => void,
  setBanner: (banner: BannerState | null) => void,
): RunWithStatus {
  return async (text, action) => {
    setBusy(true);
    setBanner({ kind: 'info', message: text });
    try {
      const result = await action();
      setBanner(outcomeBanner(result));
    } catch (reason) {
      setBanner(failureBanner(reason));
    } finally {
      setBusy(false);
    }
  };
}
