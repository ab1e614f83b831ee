// The one top-level component of the page: holds all state, calls the back end through
// `api`, runs the gates and primary actions, and shows every outcome in the status banner.

import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { api, INSTALL_PROGRESS_EVENT, listen } from './api';
import { Button, Shell, StatusBanner, StepDots } from './components';
import { primaryAction } from './actions';
import { defaultSettings, LOGO_PATH, PRODUCT_TITLE, STEP_COUNT } from './constants';
import { gateFailure } from './gates';
import { createRunWithStatus } from './status';
import { ClaudeDesktopStep } from './steps/ClaudeDesktopStep';
import { stepFrames } from './steps/frames';
import { WelcomeStep } from './steps/WelcomeStep';
import type {
  BannerState,
  BrimorSettings,
  ClaudeDesktopStatus,
  CompanionReadiness,
  VerifyReport,
} from './types';

/** The text of an "install-progress" payload (one progress message). */
function progressText(payload: unknown): string {
  return typeof payload === 'string' ? payload : JSON.stringify(payload) ?? '';
}

export function WizardApp() {
  const [step, setStep] = useState(0);
  const [claudeStatus, setClaudeStatus] = useState<ClaudeDesktopStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [settings, setSettings] = useState<BrimorSettings>(defaultSettings);
  const [zelvaneConnected, setZelvaneConnected] = useState<boolean | null>(null);
  // Set by the step-4 panel.
  const [readiness, setReadiness] = useState<CompanionReadiness>({});
  // Set by the verify step.
  const [verifyReport, setVerifyReport] = useState<VerifyReport | null>(null);
  // Set by the sample prompts of the finish step.
  const [copiedPromptId, setCopiedPromptId] = useState<string | null>(null);
  const [banner, setBanner] = useState<BannerState | null>(null);

  const runWithStatus = useMemo(() => createRunWithStatus(setBusy, setBanner), []);

  // Start-up: find Claude Desktop, then load the saved selections. Failures leave the initial state.
  // A layout effect sends them right after the first render, before the first paint.
  useLayoutEffect(() => {
    api.checkClaudeDesktop().then(setClaudeStatus, () => {});
    api.getSelections().then(setSettings, () => {});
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

  // Entering step 3 (forward or back) checks the Zelvane sign-in; a failure keeps the old value.
  useEffect(() => {
    if (step !== 3) return;
    api.checkZelvaneOauth().then((reply) => setZelvaneConnected(reply[0]), () => {});
  }, [step]);

  const checkClaude = useCallback(() => {
    api.checkClaudeDesktop().then(setClaudeStatus, () => {});
  }, []);

  const openClaudeDownload = useCallback(() => {
    api.openClaudeDownload().catch(() => {});
  }, []);

  const goBack = () => {
    setBanner(null);
    setStep((s) => Math.max(0, s - 1));
  };

  const primary = () => {
    const failure = gateFailure(step, { claudeStatus, zelvaneConnected, settings, readiness, verifyReport });
    if (failure !== null) {
      setBanner({ kind: 'error', message: failure });
      return;
    }
    setBanner(null);
    const action = primaryAction(step, settings, setStep);
    if (action) void runWithStatus(action.text, action.run);
    else if (step < STEP_COUNT - 1) setStep(step + 1);
  };

  const frame = stepFrames[step];

  let body = null;
  switch (step) {
    case 0:
      body = <WelcomeStep />;
      break;
    case 1:
      body = <ClaudeDesktopStep claudeStatus={claudeStatus} onDownload={openClaudeDownload} onCheckAgain={checkClaude} />;
      break;
    default:
      // Steps 2 to 6 render inside this frame; their bodies come later and
      // will use settings/setSettings, zelvaneConnected, readiness/setReadiness, verifyReport/
      // setVerifyReport, copiedPromptId/setCopiedPromptId, busy and runWithStatus from here.
      body = null;
  }

  const footer =
    frame.primaryLabel === null ? undefined : (
      <>
        <div className="shell__footer-left">
          {frame.hasBack && (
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
            {frame.primaryLabel}
          </Button>
        </div>
      </>
    );

  return (
    <Shell title={PRODUCT_TITLE} subtitle={frame.subtitle} logoSrc={LOGO_PATH} footer={footer}>
      <StatusBanner banner={banner} busy={busy} />
      {body}
    </Shell>
  );
}
