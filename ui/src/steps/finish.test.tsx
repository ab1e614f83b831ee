// Steps 5 ("Verify") and 6 ("Done") inside the wizard, over the mock bridge.
import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SamplePromptCard } from '../components';
import { defaultSettings } from '../constants';
import { samplePrompts, visibleSamplePrompts } from '../samplePrompts';
import { flush, renderApp, walkHandlers } from '../test/app';
import { reject, type Handler } from '../test/mockBridge';
import { stepProps } from '../test/stepProps';
import type { BrimorSettings, OptionalCompanionId, VerifyCheck, VerifyReport } from '../types';
import { DoneStep } from './DoneStep';

const check = (id: string, passed: boolean, patch: Partial<VerifyCheck> = {}): VerifyCheck => ({
  id,
  label: `Check ${id}`,
  passed,
  detail: null,
  fix_hint: `Fix ${id}.`,
  blocking: true,
  ...patch,
});

const report = (checks: VerifyCheck[]): VerifyReport => ({
  all_passed: checks.every((c) => c.passed || !c.blocking),
  checks,
  config_path: 'C:\\Users\\u\\AppData\\Roaming\\Claude\\claude_desktop_config.json',
});

const passing = report([check('claude-config', true, { detail: 'C:\\Users\\u\\AppData\\Roaming\\Claude\\claude_desktop_config.json' })]);

function record(companions: OptionalCompanionId[]): BrimorSettings {
  const s = defaultSettings();
  for (const id of companions) s.companions[id] = true;
  if (companions.includes('obsidian')) s.obsidian.vaults.push({ path: 'C:/Vaults/Lore', name: 'Lore' });
  if (companions.includes('foundry')) s.foundry.checklist_acknowledged = true;
  return s;
}

/** Handlers under which every companion is ready on step 4. */
const readyHandlers: Record<string, Handler> = {
  get_dependency_status: () => ({ notebooklm_ready: true }),
  check_notebooklm_auth: () => [true, ''],
  check_notion_oauth: () => [true, ''],
  check_foundry_installed: () => true,
  check_foundry_module_installed: () => true,
  check_foundry_data_detected: () => [true, 'C:/Data'],
  detect_obsidian_vaults: () => [],
};

async function atStep5(handlers: Record<string, Handler> = {}, settings = record([])) {
  const app = await renderApp({ ...walkHandlers, ...readyHandlers, get_selections: () => settings, ...handlers });
  await app.walkTo(5);
  return app;
}

async function atStep6(settings: BrimorSettings, handlers: Record<string, Handler> = {}) {
  const app = await atStep5({ verify_setup: () => passing, ...handlers }, settings);
  await app.click('Verify Setup');
  await app.clickPrimary();
  return app;
}

describe('step 5: Verify', () => {
  const rows = () =>
    Array.from(document.querySelectorAll('.check-row')).map((r) => ({
      cls: r.className,
      mark: r.querySelector('.check-row__icon')!.textContent,
      label: r.querySelector('.check-row__label')!.textContent,
      detail: r.querySelector('.check-row__detail')?.textContent ?? null,
      fix: r.querySelector('.check-row__fix')?.textContent ?? null,
    }));

  it('asks for a verification, then lists the checks with their marks, details and fix hints', async () => {
    const mixed = report([
      check('config', true, { detail: 'C:/c.json' }),
      check('zelvane-entry', false, { detail: 'No zelvane-ai entry' }),
      check('foundry-bridge', false, { blocking: false, detail: null }),
      check('notion-auth', false, { fix_hint: null }),
    ]);
    const { click, q, clickPrimary } = await atStep5({ verify_setup: () => mixed });
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent('Verification');
    expect(screen.getByText('Click Verify Setup to confirm everything is configured correctly.')).toHaveClass('muted');
    await click('Verify Setup');
    expect(rows()).toEqual([
      { cls: 'check-row check-row--pass', mark: '✓', label: 'Check config', detail: 'C:/c.json', fix: null },
      { cls: 'check-row check-row--fail', mark: '✗', label: 'Check zelvane-entry', detail: 'No zelvane-ai entry', fix: 'Fix zelvane-entry.' },
      { cls: 'check-row check-row--optional', mark: '○', label: 'Check foundry-bridge', detail: null, fix: 'Fix foundry-bridge.' },
      { cls: 'check-row check-row--fail', mark: '✗', label: 'Check notion-auth', detail: null, fix: null },
    ]);
    for (const icon of document.querySelectorAll('.check-row__icon')) expect(icon).toHaveAttribute('aria-hidden', 'true');
    // The hidden marks are said in words.
    expect(screen.getAllByRole('listitem').map((li) => li.querySelector('.visually-hidden')!.textContent)).toEqual([
      'Passed: ',
      'Failed: ',
      'Not passed, optional: ',
      'Failed: ',
    ]);
    expect(screen.queryByText('Click Verify Setup to confirm everything is configured correctly.')).toBeNull();
    // Both outcomes are completed results.
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Some checks failed. Review the list below.' });
    await clickPrimary();
    expect(q.banner()).toMatchObject({ kind: 'error', text: 'Run verification and ensure all checks pass before finishing.' });
    expect(q.subtitle()).toBe('Step 5 · Verify setup');
  });

  it('lets Finish pass when only a non-blocking check failed', async () => {
    const { click, q, clickPrimary } = await atStep5({
      verify_setup: () => report([check('a', true), check('foundry-bridge', false, { blocking: false })]),
    });
    await click('Verify Setup');
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'All checks passed.' });
    await clickPrimary();
    expect(q.subtitle()).toBe("You're all set!");
    expect(q.primary()).toBeNull();
  });

  it('keeps the previous report when a verification is rejected, and keeps it across leaving the step', async () => {
    let answer: Handler = () => passing;
    const { click, q, mock, clickBack, clickPrimary } = await atStep5({ verify_setup: () => answer({}) });
    await click('Verify Setup');
    answer = () => reject('Failed to read settings: Access is denied. (os error 5)');
    await click('Verify Setup');
    expect(q.banner()).toMatchObject({ kind: 'error', text: 'Failed to read settings: Access is denied. (os error 5)' });
    expect(document.querySelectorAll('.check-row')).toHaveLength(1);
    await clickBack();
    await clickPrimary();
    expect(document.querySelectorAll('.check-row')).toHaveLength(1);
    const verifies = mock.commands().filter((c) => c === 'verify_setup').length;
    await clickPrimary();
    expect(q.subtitle()).toBe("You're all set!");
    expect(mock.commands().filter((c) => c === 'verify_setup')).toHaveLength(verifies);
  });

  it.each<[string, Record<string, Handler>, string, string[]]>([
    ['repairs and verifies again', { repair_installation: () => ({}), verify_setup: () => passing }, 'Installation repaired and re-verified.', ['repair_installation', 'verify_setup']],
    ['stops at a rejected repair', { repair_installation: () => reject('Failed to back up config: disk full') }, 'Failed to back up config: disk full', ['repair_installation']],
    ['shows the verification failing after the repair', { repair_installation: () => ({}), verify_setup: () => reject('settings unreadable') }, 'settings unreadable', ['repair_installation', 'verify_setup']],
  ])('Repair Installation %s', async (_what, handlers, text, commands) => {
    const { click, q, mock } = await atStep5(handlers);
    const before = mock.calls.length;
    await click('Repair Installation');
    expect(mock.commands().slice(before)).toEqual(commands);
    expect(q.banner()?.text).toBe(text);
  });
});

describe('step 6: Done', () => {
  it('shows the success panel without a footer, and restarts Claude Desktop', async () => {
    const { container, q, click, mock } = await atStep6(record([]), { restart_claude_desktop: () => null });
    expect(container.querySelector('footer')).toBeNull();
    const card = container.querySelector('section.card.finish-card')!;
    expect(card.querySelector('.success-panel__icon')).toHaveAttribute('aria-hidden', 'true');
    expect(within(card as HTMLElement).getByRole('heading', { level: 2 })).toHaveTextContent('Setup complete!');
    expect(document.activeElement).toBe(within(card as HTMLElement).getByRole('heading', { level: 2 }));
    expect(card.querySelector('.finish-intro')!.textContent).toBe(
      'Restart Claude Desktop to activate MCP connections. Try a sample prompt below, or use the toolbar to manage companions and repair your setup.',
    );
    expect(q.button('Restart Claude Desktop')).toHaveClass('inline-action');
    await click('Restart Claude Desktop');
    expect(mock.commands().at(-1)).toBe('restart_claude_desktop');
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Claude Desktop restarted.' });
  });

  it('with no companion shows the heading "Sample prompts" and no card', async () => {
    const { container } = await atStep6(record([]));
    expect(screen.getByRole('heading', { level: 3, name: 'Sample prompts' })).toHaveClass('sample-prompt-list__heading');
    expect(container.querySelectorAll('.sample-prompt-card')).toHaveLength(0);
  });

  it('with Foundry and Notion shows exactly their two prompts, in order', async () => {
    const { container } = await atStep6(record(['notion', 'foundry']));
    expect(Array.from(container.querySelectorAll('.sample-prompt-card__title')).map((t) => t.textContent)).toEqual([
      'Foundry session recon',
      'Sync campaign wiki to Notion',
    ]);
  });

  it('has a toolbar of three labelled buttons with tooltips, moved through with the arrow keys', async () => {
    await atStep6(record([]));
    const toolbar = screen.getByRole('toolbar', { name: 'Setup actions' });
    const buttons = within(toolbar).getAllByRole('button');
    expect(buttons.map((b) => [b.getAttribute('aria-label'), b.getAttribute('data-tooltip'), b.className])).toEqual([
      ['Manage companions', 'Manage companions', 'icon-tool-btn'],
      ['Repair installation', 'Repair installation', 'icon-tool-btn'],
      ['Uninstall managed MCP entries', 'Uninstall managed MCP entries', 'icon-tool-btn icon-tool-btn--danger'],
    ]);
    for (const b of buttons) expect(b.querySelector('svg')).toHaveAttribute('aria-hidden', 'true');
    buttons[0].focus();
    fireEvent.keyDown(buttons[0], { key: 'ArrowRight' });
    expect(document.activeElement).toBe(buttons[1]);
    fireEvent.keyDown(buttons[1], { key: 'ArrowLeft' });
    fireEvent.keyDown(buttons[0], { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(buttons[2]);
  });

  it('Manage companions goes to step 2 with the banner cleared and the selections as they are', async () => {
    const { click, q, mock } = await atStep6(record(['notion']));
    expect(q.banner()).toBeNull();
    await click('Restart Claude Desktop'); // a banner to clear (the command is unknown here: an error)
    expect(q.banner()?.kind).toBe('error');
    const before = mock.calls.length;
    await click('Manage companions');
    expect(mock.calls.length).toBe(before);
    expect(q.banner()).toBeNull();
    expect(q.subtitle()).toBe('Step 2 · Choose companion MCPs');
    expect(screen.getByRole('checkbox', { name: /Notion/ })).toBeChecked();
    expect(document.activeElement).toBe(screen.getByRole('heading', { level: 2, name: 'Optional companion MCPs' }));
  });

  it('drops the second click of a double click on Manage companions that lands on a companion card', async () => {
    const { q } = await atStep6(record([]));
    fireEvent.click(q.button('Manage companions'), { detail: 1 });
    await flush();
    const notion = screen.getByRole('checkbox', { name: /Notion/ });
    fireEvent.click(notion, { detail: 2 });
    expect(notion).not.toBeChecked();
    fireEvent.click(notion, { detail: 1 });
    expect(notion).toBeChecked();
  });

  it('Repair installation repairs without verifying', async () => {
    const { click, q, mock } = await atStep6(record([]), { repair_installation: () => ({}) });
    const before = mock.calls.length;
    await click('Repair installation');
    expect(mock.commands().slice(before)).toEqual(['repair_installation']);
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Installation repaired.' });
  });

  describe('removal of the managed entries', () => {
    const QUESTION = 'Remove all Brimor-managed MCP entries from Claude Desktop config? Other MCP servers will not be changed.';

    it('asks first; Cancel runs nothing and leaves the banner as it was', async () => {
      const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
      const { click, q, mock } = await atStep6(record([]), { restart_claude_desktop: () => null });
      await click('Restart Claude Desktop');
      const banner = q.banner();
      const before = mock.calls.length;
      await click('Uninstall managed MCP entries');
      expect(confirm).toHaveBeenCalledWith(QUESTION);
      expect(mock.calls.length).toBe(before);
      expect(q.banner()).toEqual(banner);
    });

    it('on OK removes them and leaves the settings alone', async () => {
      vi.spyOn(window, 'confirm').mockReturnValue(true);
      const { click, q, mock } = await atStep6(record(['notion']), { remove_managed_entries: () => 'removed' });
      const before = mock.calls.length;
      await click('Uninstall managed MCP entries');
      expect(mock.commands().slice(before)).toEqual(['remove_managed_entries']);
      expect(q.banner()).toMatchObject({ kind: 'success', text: 'Managed MCP entries removed. Restart Claude Desktop.' });
    });

    it('shows a rejected removal verbatim', async () => {
      vi.spyOn(window, 'confirm').mockReturnValue(true);
      const text = 'Failed to parse Claude config: trailing comma at line 4 column 3';
      const { click, q } = await atStep6(record([]), { remove_managed_entries: () => reject(text) });
      await click('Uninstall managed MCP entries');
      expect(q.banner()).toMatchObject({ kind: 'error', text });
    });
  });
});

describe('copying a sample prompt', () => {
  const writeText = vi.fn<(text: string) => Promise<void>>();

  beforeEach(() => {
    writeText.mockReset();
    writeText.mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  });
  afterEach(() => {
    vi.useRealTimers();
    delete (navigator as { clipboard?: unknown }).clipboard;
  });

  const copyButton = (title: string) => screen.getByRole('button', { name: new RegExp(`^(Copy ${title} prompt|Copied)$`) });
  const copyButtons = () => Array.from(document.querySelectorAll<HTMLButtonElement>('.icon-btn--copy'));

  it('marks the prompt copied last, and each mark ends two seconds after its own copy', async () => {
    const { q } = await atStep6(record(['notion', 'obsidian']));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const [notion, obsidian] = copyButtons();
    fireEvent.click(notion);
    await flush();
    expect(writeText).toHaveBeenCalledWith(samplePrompts.find((p) => p.id === 'notion-wiki')!.prompt);
    expect(q.banner()).toMatchObject({ kind: 'success', text: 'Prompt copied to clipboard.' });
    expect([notion.getAttribute('aria-label'), notion.getAttribute('data-tooltip')]).toEqual(['Copied', 'Copied!']);
    expect(notion).toHaveClass('icon-btn--copied');
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    fireEvent.click(obsidian);
    await flush();
    expect(notion).not.toHaveClass('icon-btn--copied');
    expect(notion.getAttribute('aria-label')).toBe('Copy Sync campaign wiki to Notion prompt');
    expect(obsidian).toHaveClass('icon-btn--copied');
    // Two seconds after the first copy.
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    expect(copyButtons().filter((b) => b.classList.contains('icon-btn--copied'))).toHaveLength(0);
    expect(obsidian.getAttribute('data-tooltip')).toBe('Copy to clipboard');
  });

  it('shows the manual-copy text when the clipboard refuses, leaving the mark as it was', async () => {
    const { q } = await atStep6(record(['notion']));
    writeText.mockRejectedValue(new DOMException('Write permission denied.', 'NotAllowedError'));
    fireEvent.click(copyButton('Sync campaign wiki to Notion'));
    await flush();
    expect(q.banner()).toMatchObject({ kind: 'error', text: 'Could not copy to clipboard. Select the text and copy manually.' });
    expect(copyButtons()[0]).not.toHaveClass('icon-btn--copied');
  });

  it('stays enabled, with the expand toggle, while an action runs; the toolbar does not', async () => {
    let release = () => {};
    const { q } = await atStep6(record(['notion']), {
      restart_claude_desktop: () => new Promise((resolve) => (release = () => resolve(null))),
    });
    fireEvent.click(q.button('Restart Claude Desktop'));
    await flush();
    expect(q.button('Restart Claude Desktop')).toBeDisabled();
    for (const b of within(screen.getByRole('toolbar')).getAllByRole('button')) expect(b).toBeDisabled();
    expect(copyButtons()[0]).toBeEnabled();
    fireEvent.click(copyButtons()[0]);
    await flush();
    expect(copyButtons()[0]).toHaveClass('icon-btn--copied');
    await act(async () => release());
  });
});

describe('sample prompts', () => {
  it('are shown only when their companion is selected, in table order', () => {
    const s = record(['obsidian', 'notebooklm']);
    expect(visibleSamplePrompts(s).map((p) => p.id)).toEqual(['notebooklm-podcast', 'obsidian-export']);
    expect(visibleSamplePrompts(record([]))).toEqual([]);
    expect(samplePrompts.map((p) => [p.id, p.title, p.subtitle, p.requires])).toEqual([
      ['notebooklm-podcast', 'NotebookLM audio overview', 'Zelvane + NotebookLM', ['notebooklm']],
      ['foundry-prep', 'Foundry session recon', 'Zelvane + Foundry VTT', ['foundry']],
      ['notion-wiki', 'Sync campaign wiki to Notion', 'Zelvane + Notion', ['notion']],
      ['obsidian-export', 'Export lore to Obsidian', 'Zelvane + Obsidian', ['obsidian']],
    ]);
  });

  it.each(samplePrompts.map((p) => [p.id, p.prompt]))('%s has the shape: request, steps, then constraints or output', (id, prompt) => {
    const blocks = prompt.split('\n\n');
    expect(blocks[0]).toMatch(/^[^\n]+[.]$/);
    const [stepsHead, ...stepLines] = blocks[1].split('\n');
    expect(stepsHead).toBe('Steps:');
    expect(stepLines.map((l) => l.match(/^(\d+)\. \S/)?.[1])).toEqual(stepLines.map((_, i) => String(i + 1)));
    const [listHead, ...items] = blocks[2].split('\n');
    expect(listHead).toBe(id === 'foundry-prep' ? 'Output:' : 'Constraints:');
    for (const item of items) expect(item).toMatch(/^- \S/);
    if (id === 'foundry-prep') {
      expect(items.map((i) => i.split(':')[0])).toEqual(['- Ready in Foundry', '- Missing or mismatched', '- Suggested open tabs']);
      expect(blocks).toHaveLength(4);
      expect(blocks[3]).toMatch(/^If the Foundry bridge is offline.*\.$/);
    } else {
      expect(blocks).toHaveLength(3);
    }
  });
});

describe('the prompt collapse', () => {
  let height = 0;
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('sample-prompt-card__text') ? height : 0;
    });
  });

  const sample = samplePrompts[2];
  const show = (h: number) => {
    height = h;
    return render(<SamplePromptCard sample={sample} copied={false} onCopy={vi.fn()} />);
  };
  const text = (c: Element) => c.querySelector<HTMLElement>('.sample-prompt-card__text')!;

  it('collapses a text of 137 pixels to 132 with the fade and the toggle', () => {
    const { container } = show(137);
    expect(text(container).style.maxHeight).toBe('132px');
    expect(container.querySelector('.sample-prompt-card__fade')).toHaveAttribute('aria-hidden', 'true');
    const toggle = screen.getByRole('button', { name: 'Show Full Prompt' });
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    expect(toggle).toHaveAttribute('aria-controls', text(container).id);
    fireEvent.click(toggle);
    expect(screen.getByRole('button', { name: 'Show Less' })).toHaveAttribute('aria-expanded', 'true');
    expect(container.querySelector('article')).toHaveClass('sample-prompt-card--expanded');
    expect(text(container).style.maxHeight).toBe('');
    expect(container.querySelector('.sample-prompt-card__fade')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show Less' }));
    expect(text(container).style.maxHeight).toBe('132px');
  });

  it('shows a text of 136 pixels whole, with no toggle and no fade', () => {
    const { container } = show(136);
    expect(text(container).style.maxHeight).toBe('');
    expect(container.querySelector('.sample-prompt-card__fade')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Show Full Prompt' })).toBeNull();
  });

  it('measures again on a window resize, and stops listening when the card goes', () => {
    const remove = vi.spyOn(window, 'removeEventListener');
    const { unmount } = show(100);
    expect(screen.queryByRole('button', { name: 'Show Full Prompt' })).toBeNull();
    height = 300;
    act(() => void window.dispatchEvent(new Event('resize')));
    expect(screen.getByRole('button', { name: 'Show Full Prompt' })).toBeInTheDocument();
    unmount();
    expect(remove).toHaveBeenCalledWith('resize', expect.any(Function));
  });

  it('renders the title, subtitle and the copy button of a prompt', () => {
    const onCopy = vi.fn();
    render(<SamplePromptCard sample={sample} copied={false} onCopy={onCopy} />);
    expect(screen.getByRole('heading', { level: 3 })).toHaveTextContent('Sync campaign wiki to Notion');
    expect(screen.getByText('Zelvane + Notion')).toHaveClass('sample-prompt-card__subtitle');
    const copy = screen.getByRole('button', { name: 'Copy Sync campaign wiki to Notion prompt' });
    expect(copy).toHaveAttribute('data-tooltip', 'Copy to clipboard');
    fireEvent.click(copy);
    expect(onCopy).toHaveBeenCalledWith(sample.prompt);
  });

  it('DoneStep renders one card per visible prompt', () => {
    height = 0;
    render(<DoneStep {...stepProps({ settings: record(['foundry', 'notebooklm']) })} />);
    expect(screen.getAllByRole('article')).toHaveLength(2);
  });
});
