// The sample prompts of the finish step, one per optional companion, and which of them to show.

import { isSelected } from './constants';
import type { BrimorSettings, OptionalCompanionId } from './types';

export interface SamplePrompt {
  id: string;
  title: string;
  subtitle: string;
  /** Shown only when every one of these is selected. */
  requires: readonly OptionalCompanionId[];
  prompt: string;
}

/** The height of a collapsed prompt text, in pixels; a text up to 4 pixels taller is shown whole. */
export const promptCollapsedHeight = 132;

export const samplePrompts: readonly SamplePrompt[] = [
  {
    id: 'notebooklm-podcast',
    title: 'NotebookLM audio overview',
    subtitle: 'Zelvane + NotebookLM',
    requires: ['notebooklm'],
    prompt: `Use Zelvane MCP together with NotebookLM to turn our most recent session into an audio overview.

Steps:
1. From Zelvane, fetch the timeline events, NPC interactions and open plot threads of the most recent session.
2. If more than one campaign or session could be meant, ask me which one before going on.
3. In NotebookLM, create an Audio Overview that walks through the events in order, highlights the party's decisions and emotional beats, and ends with two or three unresolved hooks as teasers.

Constraints:
- Add no plot points that are not in Zelvane.
- Keep the tone of a recap podcast for players who were at the table.
- Tell me when the overview is ready and summarise what it covers.`,
  },
  {
    id: 'foundry-prep',
    title: 'Foundry session recon',
    subtitle: 'Zelvane + Foundry VTT',
    requires: ['foundry'],
    prompt: `Help me get Foundry VTT ready for our next session, using Zelvane MCP and Foundry MCP.

Steps:
1. From Zelvane, pull the NPCs, locations, items and active quests that matter for the upcoming session.
2. Search the Foundry world for matching actors, scenes, journal entries and compendium items.
3. Report what already exists and what is missing.
4. Stay read-only: create, edit or delete nothing in Foundry until I explicitly approve it.

Output:
- Ready in Foundry: the matches you found.
- Missing or mismatched: what still needs setting up.
- Suggested open tabs: the scenes and journals to have ready at the table.

If the Foundry bridge is offline, explain how to enable the module in the world.`,
  },
  {
    id: 'notion-wiki',
    title: 'Sync campaign wiki to Notion',
    subtitle: 'Zelvane + Notion',
    requires: ['notion'],
    prompt: `Update our campaign wiki in Notion from the latest session, using Zelvane MCP and Notion MCP.

Steps:
1. From Zelvane, gather the NPC profiles, location notes and plot updates of the latest session.
2. Search Notion for existing pages on those entities, such as the campaign hub, the character pages and the session log.
3. Propose the page updates as a checklist (page title, section, exact change) for my approval.
4. Write to Notion only after I confirm each batch.

Constraints:
- Keep the existing Notion structure: append to or update sections rather than replacing whole pages.
- Point out anything Zelvane has that Notion lacks entirely.
- Never delete Notion content without my explicit confirmation.`,
  },
  {
    id: 'obsidian-export',
    title: 'Export lore to Obsidian',
    subtitle: 'Zelvane + Obsidian',
    requires: ['obsidian'],
    prompt: `Mirror the lore of our latest session into my Obsidian vault, using Zelvane MCP and Obsidian MCP.

Steps:
1. From Zelvane, pull the new or updated facts of the latest session: NPCs, locations, items and plot beats.
2. Search the vault for existing notes on them.
3. Propose markdown updates or new notes, with wikilinks wherever connections exist.
4. Show me a preview of every file change before writing anything.

Constraints:
- Follow the vault's naming patterns when they can be inferred from existing notes.
- Use frontmatter only where nearby notes do.
- Prefer small, linked atomic notes to one large dump.`,
  },
];

/** The prompts, in order, whose required companions are all selected in the record. */
export function visibleSamplePrompts(settings: BrimorSettings): SamplePrompt[] {
  return samplePrompts.filter((p) => p.requires.every((id) => isSelected(settings, id)));
}
