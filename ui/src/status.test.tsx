import { render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { StatusBanner } from './components';
import { createRunWithStatus } from './status';
import { deferred } from './test/mockBridge';
import type { BannerState } from './types';

function harness() {
  const log: Array<['busy', boolean] | ['banner', BannerState | null]> = [];
  const setBusy = vi.fn((b: boolean) => void log.push(['busy', b]));
  const setBanner = vi.fn((b: BannerState | null) => void log.push(['banner', b]));
  return { log, run: createRunWithStatus(setBusy, setBanner) };
}

describe('runWithStatus', () => {
  it('sets busy and the info text, then the returned text as success, then clears busy', async () => {
    const { log, run } = harness();
    const d = deferred<string>();
    const done = run('Installing NotebookLM MCP...', () => d.promise);
    expect(log).toEqual([
      ['busy', true],
      ['banner', { kind: 'info', message: 'Installing NotebookLM MCP...' }],
    ]);
    d.resolve('  NotebookLM MCP installed.  ');
    await done;
    expect(log.slice(2)).toEqual([
      ['banner', { kind: 'success', message: '  NotebookLM MCP installed.  ' }],
      ['busy', false],
    ]);
  });

  it.each([
    ['nothing', undefined],
    ['null', null],
    ['an empty text', ''],
    ['a blank text', ' \n\t '],
    ['a record', { config_path: 'C:/x.json' }],
    ['a number', 3],
  ])('shows "Done." when the action completes with %s', async (_what, value) => {
    const { log, run } = harness();
    await run('Working...', async () => value);
    expect(log.at(-2)).toEqual(['banner', { kind: 'success', message: 'Done.' }]);
    expect(log.at(-1)).toEqual(['busy', false]);
  });

  it("shows a rejected command's error text verbatim", async () => {
    const { log, run } = harness();
    const text = 'Failed to download Node.js: HTTP 503';
    await run('Connecting Zelvane account...', () => Promise.reject(text));
    expect(log.at(-2)).toEqual(['banner', { kind: 'error', message: text }]);
    expect(log.at(-1)).toEqual(['busy', false]);
  });

  it("shows the message of an error raised by the page", async () => {
    const { log, run } = harness();
    await run('Opening Google login...', async () => {
      throw new Error('NotebookLM login was not detected.');
    });
    expect(log.at(-2)).toEqual(['banner', { kind: 'error', message: 'NotebookLM login was not detected.' }]);
    expect(log.at(-1)).toEqual(['busy', false]);
  });

  it('handles an action that throws before returning a promise', async () => {
    const { log, run } = harness();
    await run('Working...', () => {
      throw new Error('sync failure');
    });
    expect(log.at(-2)).toEqual(['banner', { kind: 'error', message: 'sync failure' }]);
    expect(log.at(-1)).toEqual(['busy', false]);
  });
});

describe('StatusBanner', () => {
  const card = (container: Element) => container.querySelector('section')!;

  it('shows nothing without a banner, keeping its two live regions in place', () => {
    const { container } = render(<StatusBanner banner={null} busy={false} />);
    expect(container.querySelector('section')).toBeNull();
    expect(screen.getByRole('status')).toBeEmptyDOMElement();
    expect(screen.getByRole('alert')).toBeEmptyDOMElement();
    expect(container.firstElementChild).toHaveClass('status-region', 'status-region--empty');
  });

  it('shows an error banner card in the alert region', () => {
    const { container } = render(<StatusBanner banner={{ kind: 'error', message: 'Bad.' }} busy={false} />);
    const card = container.querySelector('section')!;
    expect(card.parentElement).toBe(screen.getByRole('alert'));
    expect(screen.getByRole('status')).toBeEmptyDOMElement();
    expect(card.tagName).toBe('SECTION');
    expect(card.getAttribute('class')).toBe('card error-banner');
    expect(card).toHaveTextContent('Bad.');
  });

  it('shows a success banner card in the status region', () => {
    const { container } = render(<StatusBanner banner={{ kind: 'success', message: 'Good.' }} busy />);
    expect(card(container).getAttribute('class')).toBe('card success-banner');
    expect(card(container).parentElement).toBe(screen.getByRole('status'));
    expect(screen.getByRole('alert')).toBeEmptyDOMElement();
    expect(container.querySelector('.status-banner__spinner')).toBeNull();
  });

  it('shows an info banner with a spinner while busy', () => {
    const { container } = render(<StatusBanner banner={{ kind: 'info', message: 'Saving...' }} busy />);
    const card = container.querySelector('section')!;
    expect(card.parentElement).toBe(screen.getByRole('status'));
    expect(card.getAttribute('class')).toBe('card status-banner status-banner--busy');
    const spinner = card.firstElementChild!;
    expect(spinner).toHaveClass('status-banner__spinner');
    expect(spinner).toHaveAttribute('aria-hidden', 'true');
    expect(card).toHaveTextContent('Saving...');
  });

  it('shows an info banner without a spinner when idle', () => {
    const { container } = render(<StatusBanner banner={{ kind: 'info', message: 'Downloading uv...' }} busy={false} />);
    const card = container.querySelector('section')!;
    expect(card.getAttribute('class')).toBe('card status-banner');
    expect(card.querySelector('.status-banner__spinner')).toBeNull();
    expect(card.textContent).toBe('Downloading uv...');
  });
});
