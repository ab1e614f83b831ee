import type { ReactNode } from 'react';

export interface FieldProps {
  label: ReactNode;
  hint?: ReactNode;
  children?: ReactNode;
}

/** A labelled control: the label, the control, then an optional hint. */
export function Field({ label, hint, children }: FieldProps) {
  return (
    <label className="field">
      <span className="field__label">{label}</span>
      {children}
      {hint !== undefined && hint !== null && hint !== '' && <span className="field__hint">{hint}</span>}
    </label>
  );
}
