import type { ReactNode } from 'react';

/** 20 px warning-triangle line icon. */
function WarningIcon() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" focusable="false">
      <path d="M10.29 3.86 1.82 18a2 2 0 0 0 1.71 3h16.94a2 2 0 0 0 1.71-3L13.71 3.86a2 2 0 0 0-3.42 0z" />
      <line x1="12" y1="9" x2="12" y2="13" />
      <line x1="12" y1="17" x2="12.01" y2="17" />
    </svg>
  );
}

/** 20 px circled-i line icon. */
function InfoIcon() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" focusable="false">
      <circle cx="12" cy="12" r="10" />
      <line x1="12" y1="16" x2="12" y2="12" />
      <line x1="12" y1="8" x2="12.01" y2="8" />
    </svg>
  );
}

export function Disclaimer({ children }: { children?: ReactNode }) {
  return (
    <aside className="disclaimer">
      <span className="disclaimer__icon" aria-hidden="true">
        <WarningIcon />
      </span>
      <div className="disclaimer__content">{children}</div>
    </aside>
  );
}

export function InfoNotice({ children }: { children?: ReactNode }) {
  return (
    <aside className="info-notice">
      <span className="info-notice__icon" aria-hidden="true">
        <InfoIcon />
      </span>
      <div className="info-notice__content">{children}</div>
    </aside>
  );
}
