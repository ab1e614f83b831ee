import { fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { stepProps } from '../test/stepProps';
import { ClaudeDesktopStep } from './ClaudeDesktopStep';
import { WelcomeStep } from './WelcomeStep';

describe('step 0: Welcome', () => {
  it('shows the heading and the introduction', () => {
    const { container } = render(<WelcomeStep />);
    const card = container.querySelector('section.card')!;
    const h2 = within(card as HTMLElement).getByRole('heading', { level: 2 });
    expect(h2).toHaveClass('muted');
    expect(h2.firstElementChild!.tagName).toBe('STRONG');
    expect(h2.firstElementChild).toHaveTextContent('Connect Claude to your TTRPG stack');
    const [intro, lead] = Array.from(card.querySelectorAll('p.muted'));
    expect(intro.textContent).toBe(
      "Zelvane is your campaign's source of truth — sessions, characters, timelines, and continuity in one place. " +
        'Brimor wires Claude Desktop to Zelvane first, then optional companions that read from and write back into that shared campaign data.',
    );
    expect(intro.querySelector('strong')).toHaveTextContent("Zelvane is your campaign's source of truth");
    expect(lead.textContent).toBe('With everything connected, you can ask Claude to:');
  });

  it('lists the five highlights with logos, names and role texts', () => {
    const { container } = render(<WelcomeStep />);
    const items = Array.from(container.querySelectorAll('ul.how-it-works > li.how-it-works__item'));
    expect(items).toHaveLength(5);
    expect(items.map((li) => li.querySelector('img.how-it-works__logo')!.getAttribute('src'))).toEqual([
      '/companion-logos/zelvane.png',
      '/companion-logos/notebooklm.svg',
      '/companion-logos/foundry.svg',
      '/companion-logos/notion.svg',
      '/companion-logos/obsidian.svg',
    ]);
    for (const li of items) expect(li.querySelector('img')).toHaveAttribute('alt', '');
    expect(items.map((li) => li.querySelector('strong')!.textContent)).toEqual([
      'Zelvane AI',
      'NotebookLM',
      'Foundry VTT',
      'Notion',
      'Obsidian',
    ]);
    expect(items[0].textContent).toBe(
      'Zelvane AI — ask Claude with live access to your campaign via MCP; build session handouts, timelines, and recap docs as ' +
        "Artifacts in Claude's side panel; and keep every update anchored in your source-of-truth campaign record",
    );
    expect(Array.from(items[0].querySelectorAll('strong')).map((s) => s.textContent)).toEqual(['Zelvane AI', 'Artifacts']);
    expect(items[1].textContent).toBe(
      'NotebookLM — turn Zelvane session notes into podcast-style recaps, player briefings, audio overviews, and infographics of factions, locations, and key story beats',
    );
    expect(items[2].textContent).toBe(
      'Foundry VTT — draft quests and NPCs from Zelvane context, search compendiums, and push new content into your live world',
    );
    expect(items[3].textContent).toBe(
      'Notion — publish session summaries and wiki pages from Zelvane so player-facing docs stay aligned with the table',
    );
    expect(items[4].textContent).toBe(
      'Obsidian — search and update vault notes grounded in your Zelvane history — session write-ups, handouts, and GM references',
    );
  });

  it('ends with the disclaimer after the card', () => {
    const { container } = render(<WelcomeStep />);
    const [card, aside] = Array.from(container.children);
    expect(card.tagName).toBe('SECTION');
    expect(aside).toHaveClass('disclaimer');
    const content = aside.querySelector('.disclaimer__content')!;
    expect(content.textContent).toBe(
      'Some companion MCPs are community-built and unofficial. MCP tools can include write actions that create, edit, or delete content in the connected app — Foundry worlds, Notion pages, Obsidian vaults, and similar. Review what Claude is about to change before approving a tool call.',
    );
    expect(content.querySelector('strong')).toHaveTextContent('write');
  });
});

describe('step 1: Claude Desktop', () => {
  const found = { installed: true, config_path: 'C:\\Users\\u\\AppData\\Roaming\\Claude\\claude_desktop_config.json', download_url: 'https://claude.ai/download' };
  const missing = { installed: false, config_path: null, download_url: 'https://claude.ai/download' };

  it('shows "Found" and the config path when installed', () => {
    const { container } = render(<ClaudeDesktopStep {...stepProps({ claudeStatus: found, onDownloadClaude: vi.fn(), onCheckClaude: vi.fn() })} />);
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Claude Desktop');
    expect(screen.getByText('Claude Desktop was found on this computer.')).toHaveClass('muted');
    const badge = screen.getByRole('status');
    expect(badge).toHaveTextContent('Found');
    expect(badge).toHaveClass('badge--success');
    const config = container.querySelector('p.muted.small')!;
    expect(config.textContent).toBe(`Config: ${found.config_path}`);
    expect(screen.queryByRole('button', { name: 'Download Claude Desktop' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Check Again' })).toBeNull();
    expect(container.querySelector('.inline-link')).toBeNull();
  });

  it('shows "Not found", the download link and the buttons when missing', () => {
    const onDownload = vi.fn();
    const onCheckAgain = vi.fn();
    const { container } = render(<ClaudeDesktopStep {...stepProps({ claudeStatus: missing, onDownloadClaude: onDownload, onCheckClaude: onCheckAgain })} />);
    const badge = screen.getByRole('status');
    expect(badge).toHaveTextContent('Not found');
    expect(badge).toHaveClass('badge--warning');
    const paragraphs = Array.from(container.querySelectorAll('.row-between p.muted')).map((p) => p.textContent);
    expect(paragraphs).toEqual([
      "We couldn't detect Claude Desktop on this computer. Brimor needs it to connect your MCP servers.",
      'Download and install from claude.ai/download, then click Check Again below.',
    ]);
    const link = container.querySelector('button.inline-link')!;
    expect(link.textContent).toBe('claude.ai/download');
    expect(container.querySelector('p.small')).toBeNull();

    const row = container.querySelector('.actions-row')!;
    const download = within(row as HTMLElement).getByRole('button', { name: 'Download Claude Desktop' });
    const again = within(row as HTMLElement).getByRole('button', { name: 'Check Again' });
    expect(download).toHaveClass('btn--secondary');
    expect(again).toHaveClass('btn--ghost');

    fireEvent.click(link);
    fireEvent.click(download);
    expect(onDownload).toHaveBeenCalledTimes(2);
    fireEvent.click(again);
    expect(onCheckAgain).toHaveBeenCalledTimes(1);
  });

  it('shows the not-found texts before the first reply', () => {
    render(<ClaudeDesktopStep {...stepProps({ claudeStatus: null, onDownloadClaude: vi.fn(), onCheckClaude: vi.fn() })} />);
    expect(screen.getByRole('status')).toHaveTextContent('Not found');
    expect(screen.getByText(/We couldn't detect Claude Desktop/)).toBeInTheDocument();
  });

  it('shows the config path also when Claude Desktop is missing but a path is known', () => {
    const { container } = render(
      <ClaudeDesktopStep {...stepProps({ claudeStatus: { ...missing, config_path: '/tmp/c.json' }, onDownloadClaude: vi.fn(), onCheckClaude: vi.fn() })} />,
    );
    expect(container.querySelector('p.muted.small')!.textContent).toBe('Config: /tmp/c.json');
  });
});
