import { Badge, Button, Card } from '../components';
import { CLAUDE_DOWNLOAD_URL, withoutScheme } from '../constants';
import type { StepDefinition, StepProps } from './types';

export const CLAUDE_MISSING_TEXT = 'Claude Desktop must be installed before continuing.';

/** Step 1 body ("Claude Desktop"). Before the first reply it shows the not-found texts. */
export function ClaudeDesktopStep({ claudeStatus, onDownloadClaude: onDownload, onCheckClaude: onCheckAgain }: StepProps) {
  const installed = claudeStatus?.installed === true;
  const configPath = claudeStatus?.config_path;
  return (
    <Card>
      <div className="row-between">
        <div>
          <h2>Claude Desktop</h2>
          {installed ? (
            <p className="muted">Claude Desktop was found on this computer.</p>
          ) : (
            <>
              <p className="muted">
                We couldn't detect Claude Desktop on this computer. Brimor needs it to connect your MCP servers.
              </p>
              <p className="muted">
                Download and install from{' '}
                <button type="button" className="inline-link" onClick={onDownload}>
                  {withoutScheme(CLAUDE_DOWNLOAD_URL)}
                </button>
                , then click <strong>Check Again</strong> below.
              </p>
            </>
          )}
          {configPath !== undefined && configPath !== null && configPath !== '' && (
            <p className="muted small">
              Config: <code>{configPath}</code>
            </p>
          )}
        </div>
        {installed ? <Badge status="success" label="Found" /> : <Badge status="warning" label="Not found" />}
      </div>
      {!installed && (
        <div className="actions-row" style={{ marginTop: 16 }}>
          <Button variant="secondary" onClick={onDownload}>
            Download Claude Desktop
          </Button>
          <Button variant="ghost" onClick={onCheckAgain}>
            Check Again
          </Button>
        </div>
      )}
    </Card>
  );
}

export const claudeDesktopStep: StepDefinition = {
  name: 'Claude Desktop',
  subtitle: 'Step 1 · Install Claude Desktop',
  hasBack: true,
  primaryLabel: 'Continue',
  gate: ({ claudeStatus }) => (claudeStatus?.installed === true ? null : CLAUDE_MISSING_TEXT),
  Body: ClaudeDesktopStep,
};
