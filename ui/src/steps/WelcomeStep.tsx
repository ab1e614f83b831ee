import { Card, Disclaimer, RichText } from '../components';
import { companionLogoPath, getCompanion, welcomeHighlights } from '../constants';
import type { StepDefinition } from './types';

/** Step 0 body ("Welcome"). */
export function WelcomeStep() {
  return (
    <>
      <Card>
        <h2 className="muted">
          <strong>Connect Claude to your TTRPG stack</strong>
        </h2>
        <p className="muted">
          <strong>Zelvane is your campaign's source of truth</strong> — sessions, characters, timelines, and continuity
          in one place. Brimor wires Claude Desktop to Zelvane first, then optional companions that read from and write
          back into that shared campaign data.
        </p>
        <p className="muted" style={{ marginTop: 16, marginBottom: 8 }}>
          With everything connected, you can ask Claude to:
        </p>
        <ul className="how-it-works">
          {welcomeHighlights.map((h) => (
            <li key={h.id} className="how-it-works__item">
              <img className="how-it-works__logo" src={companionLogoPath(h.id)} alt="" />
              <span>
                <strong>{getCompanion(h.id).displayName}</strong> — <RichText value={h.role} />
              </span>
            </li>
          ))}
        </ul>
      </Card>
      <Disclaimer>
        Some companion MCPs are community-built and unofficial. MCP tools can include <strong>write</strong> actions
        that create, edit, or delete content in the connected app — Foundry worlds, Notion pages, Obsidian vaults, and
        similar. Review what Claude is about to change before approving a tool call.
      </Disclaimer>
    </>
  );
}

export const welcomeStep: StepDefinition = {
  name: 'Welcome',
  subtitle: '',
  hasBack: false,
  primaryLabel: 'Get Started',
  Body: WelcomeStep,
};
