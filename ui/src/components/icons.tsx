// Line icons of the finish step, drawn on a 24-unit grid with round 2-unit strokes in the current
// text colour. Decorative: the buttons that hold them carry the accessible names.

import type { ReactNode } from 'react';

function LineIcon({ size = 20, children }: { size?: number; children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

/** Three slider tracks with their knobs at different places. */
export function SlidersIcon() {
  return (
    <LineIcon>
      <path d="M4 6h3M11 6h9M4 12h9M17 12h3M4 18h1M9 18h11" />
      <circle cx="9" cy="6" r="2" />
      <circle cx="15" cy="12" r="2" />
      <circle cx="7" cy="18" r="2" />
    </LineIcon>
  );
}

/** An open-ended spanner lying on the diagonal. */
export function WrenchIcon() {
  return (
    <LineIcon>
      <path d="M20.2 7.2a5 5 0 0 1-6.7 6.1l-6.2 6.2a2.1 2.1 0 0 1-3-3l6.2-6.2a5 5 0 0 1 6.1-6.7l-3.1 3.1.6 2.8 2.8.6z" />
    </LineIcon>
  );
}

/** A bin with its lid, handle and two ribs. */
export function TrashIcon() {
  return (
    <LineIcon>
      <path d="M4 7h16M9.5 7V4.5h5V7M6.5 7l.9 12.2a1.5 1.5 0 0 0 1.5 1.3h6.2a1.5 1.5 0 0 0 1.5-1.3L17.5 7M10 11v6M14 11v6" />
    </LineIcon>
  );
}

/** A board with its clip and two lines of text. */
export function ClipboardIcon({ size = 18 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <rect x="5" y="4.5" width="14" height="16.5" rx="2" />
      <rect x="9" y="2.5" width="6" height="4" rx="1" />
      <path d="M9 12h6M9 16h4" />
    </LineIcon>
  );
}

/** A tick. */
export function CheckIcon({ size = 18 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M5 12.5l4.5 4.5L19 7.5" />
    </LineIcon>
  );
}
