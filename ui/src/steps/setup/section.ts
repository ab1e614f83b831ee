// The pieces every companion section uses: its link to the panel, the immediate save of a box.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { api, errorText } from '../../api';
import type { BrimorSettings } from '../../types';
import type { SectionLink, SectionProps } from './types';

/**
 * The section's own state, linked to the panel: the refresh's findings go into it, and the
 * readiness computed from it (and the settings) goes up on every change.
 */
export function useSectionState<S>(link: SectionLink<S>, initial: () => S, ready: (state: S) => boolean) {
  const [state, setState] = useState<S>(initial);
  const current = useRef(state);
  current.current = state;
  // Attached before any refresh runs (layout effects run before the panel's effect).
  useLayoutEffect(
    () => link.attach({ current: () => current.current, apply: (found) => setState((s) => ({ ...s, ...found })) }),
    [link],
  );
  const isReady = ready(state);
  useEffect(() => link.onReady(isReady), [link, isReady]);
  return [state, setState] as const;
}

/** The mark of a checklist item. */
export const mark = (done: boolean | null) => (done === true ? '✓' : '○');

/**
 * Replaces the record and saves it at once, without waiting, the busy flag or a banner. A refused
 * save is shown in the error banner, and `undo` puts back what is stored into the latest record,
 * so that the box shows the stored value again and edits made meanwhile stay.
 */
export function saveAtOnce(
  { setSettings, showError }: Pick<SectionProps<unknown>, 'setSettings' | 'showError'>,
  next: BrimorSettings,
  undo: () => BrimorSettings,
) {
  setSettings(next);
  api.saveSelections(next).catch((reason) => {
    setSettings(undo());
    showError(errorText(reason));
  });
}
