import { Fragment } from 'react';
import type { RichText as RichTextValue } from '../constants';

/** Renders plain text runs and bold runs in order. */
export function RichText({ value }: { value: RichTextValue }) {
  return (
    <>
      {value.map((part, i) =>
        typeof part === 'string' ? <Fragment key={i}>{part}</Fragment> : <strong key={i}>{part.strong}</strong>,
      )}
    </>
  );
}
