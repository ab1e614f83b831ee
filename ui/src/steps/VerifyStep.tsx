import { api } from '../api';
import { Button, Card, CheckRow } from '../components';
import type { VerifyReport } from '../types';
import type { StepDefinition, StepProps } from './types';

export const VERIFY_GATE_TEXT = 'Run verification and ensure all checks pass before finishing.';

export const VERIFY_TEXTS = {
  running: 'Running checks...',
  allPassed: 'All checks passed.',
  someFailed: 'Some checks failed. Review the list below.',
  repairing: 'Repairing installation...',
  repairedVerified: 'Installation repaired and re-verified.',
} as const;

/** Verifies the setup and keeps the report; both outcomes are completed results. */
export async function runVerification(setVerifyReport: (report: VerifyReport) => void): Promise<string> {
  const report = await api.verifySetup();
  setVerifyReport(report);
  return report.all_passed === true ? VERIFY_TEXTS.allPassed : VERIFY_TEXTS.someFailed;
}

/** Step 5 body ("Verify"). A failed verification leaves the previous report in place. */
export function VerifyStep({ busy, runWithStatus, verifyReport, setVerifyReport }: StepProps) {
  const verify = () => runWithStatus(VERIFY_TEXTS.running, () => runVerification(setVerifyReport));
  const repair = () =>
    runWithStatus(VERIFY_TEXTS.repairing, async () => {
      await api.repairInstallation();
      await runVerification(setVerifyReport);
      return VERIFY_TEXTS.repairedVerified;
    });

  return (
    <Card>
      <div className="row-between">
        <h2>Verification</h2>
        <Button variant="secondary" disabled={busy} onClick={verify}>
          Verify Setup
        </Button>
      </div>
      {verifyReport ? (
        <div className="check-list" role="list" aria-label="Checks">
          {verifyReport.checks.map((check) => (
            <CheckRow
              key={check.id}
              label={check.label}
              passed={check.passed}
              detail={check.detail ?? undefined}
              fixHint={check.fix_hint ?? undefined}
              optional={check.blocking === false}
            />
          ))}
        </div>
      ) : (
        <p className="muted verify-empty">Click Verify Setup to confirm everything is configured correctly.</p>
      )}
      <div className="actions-row verify-actions">
        <Button variant="secondary" disabled={busy} onClick={repair}>
          Repair Installation
        </Button>
      </div>
    </Card>
  );
}

export const verifyStep: StepDefinition = {
  name: 'Verify',
  subtitle: 'Step 5 · Verify setup',
  hasBack: true,
  primaryLabel: 'Finish',
  // A failed non-blocking check does not stop it: `all_passed` counts only blocking checks.
  gate: ({ verifyReport }) => (verifyReport?.all_passed === true ? null : VERIFY_GATE_TEXT),
  Body: VerifyStep,
};
