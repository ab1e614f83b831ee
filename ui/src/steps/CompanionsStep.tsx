import { api } from '../api';
import { Card, CompanionCard } from '../components';
import { companionLogoPath, getCompanion, optionalCompanionIds } from '../constants';
import type { StepDefinition, StepProps } from './types';

/** Step 2 body ("Companions"): a toggle changes only the companion's flag in the page's record. */
export function CompanionsStep({ settings, setSettings }: StepProps) {
  return (
    <Card>
      <h2>Optional companion MCPs</h2>
      <p className="muted companions-intro">
        Select any integrations you want alongside Zelvane. You can change these later from the success screen.
      </p>
      <div className="companion-list">
        {optionalCompanionIds.map((id) => {
          const info = getCompanion(id);
          return (
            <CompanionCard
              key={id}
              name={info.displayName}
              description={info.description}
              whyInstall={info.whyInstall}
              author={info.author}
              logoSrc={companionLogoPath(id)}
              links={info.sourceLinks}
              selected={settings.companions[id] === true}
              onToggle={() =>
                setSettings({ ...settings, companions: { ...settings.companions, [id]: !settings.companions[id] } })
              }
            />
          );
        })}
      </div>
    </Card>
  );
}

export const companionsStep: StepDefinition = {
  name: 'Companions',
  subtitle: 'Step 2 · Choose companion MCPs',
  hasBack: true,
  primaryLabel: 'Continue',
  action: {
    text: 'Saving companion selections...',
    // Saves the whole record, also when nothing changed.
    run: async ({ settings }) => {
      await api.saveSelections(settings);
      return 'Companion selections saved.';
    },
  },
  Body: CompanionsStep,
};
