// The one top-level component of the page: holds all state, calls the back end through
// `api`, runs the gates and primary actions, and shows every outcome in the status banner.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { api, INSTALL_PROGRESS_EVENT, listen } from './api';
import { Button, Shell, StatusBanner, StepDots } from './components';
import { defaultSettings, LOGO_PATH, PRODUCT_TITLE } from './constants';
import { sendStartupCalls, type StartupCalls } from './startup';
import { createRunWithStatus, type RunWithStatus } from './status';
import { COMPANIONS_STEP, STEP_COUNT, steps, type StepProps, type WizardState } from './steps';
import type {
  BannerState,
  BrimorSettings,
  ClaudeDesktopStatus,
  CompanionReadiness,
  VerifyReport,
} from './types';

/** How long a copied prompt keeps its mark. */
export const COPIED_MARK_MS = 2000;

export const COPY_DONE_TEXT = 'Prompt copied to clipboard.';
export const COPY_FAILED_TEXT = 'Could not copy to clipboard. Select the text and copy manually.';

/** The text of an "install-progress" payload (one progress message). */
function progressText(payload: unknown): string {
  return typeof payload === 'string' ? payload : JSON.stringify(payload) ?? '';
}

const FOCUSABLE = 'button, a[href], input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';

/** The element and its ancestors below the body, nearest first; null for none or the body. */
function ancestry(el: Element | null): Element[] | null {
  if (!el || el === document.body) return null;
  const chain: Element[] = [];
  for (let e: Element | null = el; e && e !== document.body; e = e.parentElement) chain.push(e);
  return chain;
}

function focusLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || !active.isConnected || (active as HTMLButtonElement).disabled === true;
}

/** The element itself when it can take the focus, else the first enabled control inside it. */
function focusTarget(el: Element): HTMLElement | null {
  const usable = (e: Element) => !(e as HTMLButtonElement).disabled && e instanceof HTMLElement;
  if (el.matches(FOCUSABLE) && usable(el)) return el as HTMLElement;
  const inside = Array.from(el.querySelectorAll(FOCUSABLE)).find(usable);
  return (inside as HTMLElement | undefined) ?? null;
}

export function WizardApp({ startup }: { startup?: StartupCalls } = {}) {
  const [step, setStep] = useState(0);
  const [claudeStatus, setClaudeStatus] = useState<ClaudeDesktopStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [settings, setSettings] = useState<BrimorSettings>(defaultSettings);
  const [zelvaneConnected, setZelvaneConnected] = useState<boolean | null>(null);
  const [readiness, setReadiness] = useState<CompanionReadiness>({});
  const [verifyReport, setVerifyReport] = useState<VerifyReport | null>(null);
  const [copiedPromptId, setCopiedPromptId] = useState<string | null>(null);
  const [banner, setBanner] = useState<BannerState | null>(null);

  // The control that started the running action and its ancestors, nearest first: the busy rule
  // disables that control (the browser then drops its focus), and an action may replace it.
  const actionOrigin = useRef<Element[] | null>(null);
  const runWithStatus = useMemo<RunWithStatus>(() => {
    const run = createRunWithStatus(setBusy, setBanner);
    return (text, action) => {
      actionOrigin.current = ancestry(document.activeElement);
      return run(text, action);
    };
  }, []);

  // Start-up: find Claude Desktop, then load the saved selections. Failures leave the initial state.
  // The page's script sends them before the first render (`startup`); without it, a layout effect
  // sends them right after the first render, before the first paint.
  useLayoutEffect(() => {
    const calls = startup ?? sendStartupCalls();
    calls.claudeStatus.then(setClaudeStatus, () => {});
    calls.selections.then(setSettings, () => {});
  }, []);

  // "install-progress": each message replaces the banner as an info banner.
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let unmounted = false;
    listen(INSTALL_PROGRESS_EVENT, (payload) => {
      if (!unmounted) setBanner({ kind: 'info', message: progressText(payload) });
    }).then(
      (remove) => {
        // A subscription confirmed after unmount is removed at once, so none is left behind.
        if (unmounted) remove();
        else unlisten = remove;
      },
      () => {},
    );
    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, []);

  // Each copy clears the mark two seconds later, whichever prompt was copied last by then.
  const copyTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const timers = copyTimers.current;
    return () => timers.forEach(clearTimeout);
  }, []);

  const onCopyPrompt = useCallback((id: string, text: string) => {
    const write = async () => {
      if (!navigator.clipboard?.writeText) throw new Error('no clipboard');
      await navigator.clipboard.writeText(text);
    };
    write().then(
      () => {
        setCopiedPromptId(id);
        setBanner({ kind: 'success', message: COPY_DONE_TEXT });
        const timer = setTimeout(() => {
          copyTimers.current.delete(timer);
          setCopiedPromptId(null);
        }, COPIED_MARK_MS);
        copyTimers.current.add(timer);
      },
      () => setBanner({ kind: 'error', message: COPY_FAILED_TEXT }),
    );
  }, []);

  const onCheckClaude = useCallback(() => {
    api.checkClaudeDesktop().then(setClaudeStatus, () => {});
  }, []);

  const onDownloadClaude = useCallback(() => {
    api.openClaudeDownload().catch(() => {});
  }, []);

  const showError = useCallback((message: string) => setBanner({ kind: 'error', message }), []);

  const onManageCompanions = useCallback(() => {
    setBanner(null);
    setStep(COMPANIONS_STEP);
  }, []);

  const current = steps[step];

  // When a click changes the step, the later clicks of the same double click would land on
  // whatever the new step shows there (the next primary button, a companion card): they are
  // dropped before any handler sees them. A deliberate new click (detail 1) and keyboard
  // activation (detail 0) always run.
  const stepNow = useRef(step);
  stepNow.current = step;
  useEffect(() => {
    let stepAtClick: number | null = null;
    const guard = (e: globalThis.MouseEvent) => {
      if (e.detail > 1 && stepAtClick !== null && stepAtClick !== stepNow.current) {
        e.preventDefault();
        e.stopPropagation();
        return;
      }
      stepAtClick = stepNow.current;
    };
    document.addEventListener('click', guard, true);
    return () => document.removeEventListener('click', guard, true);
  }, []);

  // On a step change: back to the top of the main area, and focus on the new step's heading so
  // that the change is announced and Tab starts there. Both happen in the commit that shows the
  // step, before the next frame and before the next key press is handled: a second quick Enter
  // lands on the heading, not on the next step's primary button.
  const mainRef = useRef<HTMLElement>(null);
  const shownStep = useRef(step);
  useLayoutEffect(() => {
    if (shownStep.current === step) return;
    shownStep.current = step;
    const main = mainRef.current;
    if (!main) return;
    main.scrollTop = 0;
    const heading = main.querySelector<HTMLElement>('h2');
    if (heading) {
      heading.tabIndex = -1;
      heading.focus({ preventScroll: true });
    }
  }, [step]);

  // When an action ends with the focus lost (on the page body), it goes back to the control that
  // started it or, when that is gone, to the first control in its nearest remaining container:
  // "Disconnect" after a connect, the next control of a section whose install button became a
  // badge. A focus moved on purpose meanwhile (a field, a step's heading) stays where it is.
  useLayoutEffect(() => {
    if (busy) return;
    const origin = actionOrigin.current;
    actionOrigin.current = null;
    if (!origin || !focusLost()) return;
    for (const el of origin) {
      if (!el.isConnected) continue;
      const target = focusTarget(el);
      if (target) {
        target.focus();
        return;
      }
    }
  }, [busy]);

  const goBack = () => {
    setBanner(null);
    setStep((s) => Math.max(0, s - 1));
  };

  const primary = () => {
    const state: WizardState = { claudeStatus, zelvaneConnected, settings, readiness, verifyReport };
    const failure = current.gate?.(state) ?? null;
    if (failure !== null) {
      setBanner({ kind: 'error', message: failure });
      return;
    }
    setBanner(null);
    const next = Math.min(step + 1, STEP_COUNT - 1);
    const action = current.action;
    if (!action) {
      setStep(next);
      return;
    }
    void runWithStatus(action.text, async () => {
      const result = await action.run(state);
      setStep(next);
      return result;
    });
  };

  const props: StepProps = {
    busy,
    runWithStatus,
    settings,
    setSettings,
    claudeStatus,
    onDownloadClaude,
    onCheckClaude,
    zelvaneConnected,
    setZelvaneConnected,
    setReadiness,
    verifyReport,
    setVerifyReport,
    copiedPromptId,
    onCopyPrompt,
    onManageCompanions,
    showError,
  };
  const Body = current.Body;

  const footer =
    current.primaryLabel === null ? undefined : (
      <>
        <div className="shell__footer-left">
          {current.hasBack && (
            <Button variant="ghost" disabled={busy} onClick={goBack}>
              Back
            </Button>
          )}
        </div>
        <div className="shell__footer-center">
          <StepDots current={step} total={STEP_COUNT} />
        </div>
        <div className="shell__footer-right">
          <Button variant="primary" disabled={busy} onClick={primary}>
            {current.primaryLabel}
          </Button>
        </div>
      </>
    );

  return (
    <Shell
      title={PRODUCT_TITLE}
      subtitle={current.subtitle}
      logoSrc={LOGO_PATH}
      footer={footer}
      mainLabel={current.name}
      mainRef={mainRef}
    >
      <StatusBanner banner={banner} busy={busy} />
      <Body {...props} />
    </Shell>
  );
}
