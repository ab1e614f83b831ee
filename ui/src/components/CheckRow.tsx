export interface CheckRowProps {
  label: string;
  passed: boolean;
  detail?: string;
  fixHint?: string;
  optional?: boolean;
}

/** One verification check: its mark, label, detail, and the fix hint of a check that did not pass. */
export function CheckRow({ label, passed, detail, fixHint, optional = false }: CheckRowProps) {
  const [kind, mark, state] = passed
    ? ['pass', '✓', 'Passed']
    : optional
      ? ['optional', '○', 'Not passed, optional']
      : ['fail', '✗', 'Failed'];
  return (
    <div className={`check-row check-row--${kind}`} role="listitem">
      <span className="check-row__icon" aria-hidden="true">
        {mark}
      </span>
      <div className="check-row__text">
        {/* The mark is hidden from assistive technology; this says the same in words. */}
        <span className="visually-hidden">{state}: </span>
        <div className="check-row__label">{label}</div>
        {detail !== undefined && detail !== '' && <div className="check-row__detail">{detail}</div>}
        {!passed && fixHint !== undefined && fixHint !== '' && <div className="check-row__fix">{fixHint}</div>}
      </div>
    </div>
  );
}
