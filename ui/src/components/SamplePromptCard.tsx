import { useId, useLayoutEffect, useRef, useState } from 'react';
import { promptCollapsedHeight, type SamplePrompt } from '../samplePrompts';
import { CheckIcon, ClipboardIcon } from './icons';

export interface SamplePromptCardProps {
  sample: SamplePrompt;
  copied: boolean;
  onCopy: (text: string) => void;
}

/** A text up to this many pixels tall is shown whole. */
const OVERFLOW_SLACK = 4;

/** One sample prompt: title, copy button, and the text, collapsed with a fade when it is long. */
export function SamplePromptCard({ sample, copied, onCopy }: SamplePromptCardProps) {
  const [expanded, setExpanded] = useState(false);
  const [overflowing, setOverflowing] = useState(false);
  const textRef = useRef<HTMLParagraphElement>(null);
  const textId = useId();

  // Measured when the text changes, on every window resize, and once the fonts have loaded
  // (the text reflows when they replace the fallback fonts).
  useLayoutEffect(() => {
    let current = true;
    const measure = () => {
      const el = textRef.current;
      if (current && el) setOverflowing(el.scrollHeight > promptCollapsedHeight + OVERFLOW_SLACK);
    };
    measure();
    window.addEventListener('resize', measure);
    document.fonts?.ready.then(measure, () => {});
    return () => {
      current = false;
      window.removeEventListener('resize', measure);
    };
  }, [sample.prompt]);

  const collapsed = overflowing && !expanded;
  return (
    <article className={expanded ? 'sample-prompt-card sample-prompt-card--expanded' : 'sample-prompt-card'}>
      <div className="sample-prompt-card__header">
        <div>
          <h3 className="sample-prompt-card__title">{sample.title}</h3>
          <p className="sample-prompt-card__subtitle">{sample.subtitle}</p>
        </div>
        <button
          type="button"
          className={copied ? 'icon-btn icon-btn--copy icon-btn--copied' : 'icon-btn icon-btn--copy'}
          aria-label={copied ? 'Copied' : `Copy ${sample.title} prompt`}
          data-tooltip={copied ? 'Copied!' : 'Copy to clipboard'}
          onClick={() => onCopy(sample.prompt)}
        >
          {copied ? <CheckIcon /> : <ClipboardIcon />}
        </button>
      </div>
      <div className="sample-prompt-card__body">
        <p
          ref={textRef}
          id={textId}
          className="sample-prompt-card__text"
          style={collapsed ? { maxHeight: promptCollapsedHeight } : undefined}
        >
          {sample.prompt}
        </p>
        {collapsed && <div className="sample-prompt-card__fade" aria-hidden="true" />}
      </div>
      {overflowing && (
        <button
          type="button"
          className="sample-prompt-card__expand"
          aria-expanded={expanded}
          aria-controls={textId}
          onClick={() => setExpanded((e) => !e)}
        >
          {expanded ? 'Show Less' : 'Show Full Prompt'}
        </button>
      )}
    </article>
  );
}
