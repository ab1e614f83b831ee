import { api } from '../api';
import { Card, FinishToolbar, SamplePromptCard } from '../components';
import { visibleSamplePrompts } from '../samplePrompts';
import type { StepDefinition, StepProps } from './types';

export const DONE_TEXTS = {
  restarting: 'Restarting Claude Desktop...',
  restarted: 'Claude Desktop restarted.',
  repairing: 'Repairing installation...',
  repaired: 'Installation repaired.',
  removeQuestion:
    'Remove all Brimor-managed MCP entries from Claude Desktop config? Other MCP servers will not be changed.',
  removing: 'Removing managed MCP entries...',
  removed: 'Managed MCP entries removed. Restart Claude Desktop.',
} as const;

/** Step 6 body ("Done"). The removal leaves the settings record as it is. */
export function DoneStep({ busy, runWithStatus, settings, copiedPromptId, onCopyPrompt, onManageCompanions }: StepProps) {
  const restart = () =>
    runWithStatus(DONE_TEXTS.restarting, async () => {
      await api.restartClaudeDesktop();
      return DONE_TEXTS.restarted;
    });
  const repair = () =>
    runWithStatus(DONE_TEXTS.repairing, async () => {
      await api.repairInstallation();
      return DONE_TEXTS.repaired;
    });
  const uninstall = () => {
    // The web view's own confirmation dialog; Cancel runs nothing and leaves the banner as it is.
    if (!window.confirm(DONE_TEXTS.removeQuestion)) return;
    void runWithStatus(DONE_TEXTS.removing, async () => {
      await api.removeManagedEntries();
      return DONE_TEXTS.removed;
    });
  };

  return (
    <Card className="finish-card">
      <div className="success-panel">
        <div className="success-panel__icon" aria-hidden="true">
          ✓
        </div>
        <h2>Setup complete!</h2>
        <p className="muted finish-intro">
          <button type="button" className="inline-action" disabled={busy} onClick={restart}>
            Restart Claude Desktop
          </button>{' '}
          to activate MCP connections. Try a sample prompt below, or use the toolbar to manage companions and repair
          your setup.
        </p>
      </div>
      <div className="sample-prompt-list">
        <h3 className="sample-prompt-list__heading">Sample prompts</h3>
        {visibleSamplePrompts(settings).map((sample) => (
          <SamplePromptCard
            key={sample.id}
            sample={sample}
            copied={copiedPromptId === sample.id}
            onCopy={(text) => onCopyPrompt(sample.id, text)}
          />
        ))}
      </div>
      <FinishToolbar busy={busy} onManage={onManageCompanions} onRepair={repair} onUninstall={uninstall} />
    </Card>
  );
}

export const doneStep: StepDefinition = {
  name: 'Done',
  subtitle: "You're all set!",
  hasBack: false,
  primaryLabel: null,
  Body: DoneStep,
};
