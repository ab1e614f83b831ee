import type { KeyboardEvent } from 'react';
import { SlidersIcon, TrashIcon, WrenchIcon } from './icons';

export interface FinishToolbarProps {
  busy: boolean;
  onManage: () => void;
  onRepair: () => void;
  onUninstall: () => void;
}

// Left and Right move between the toolbar's buttons; Tab reaches each of them as well.
function moveFocus(e: KeyboardEvent<HTMLDivElement>) {
  if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
  const buttons = Array.from(e.currentTarget.querySelectorAll<HTMLButtonElement>('button:not(:disabled)'));
  const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
  if (at < 0) return;
  const next = buttons[(at + (e.key === 'ArrowRight' ? 1 : buttons.length - 1)) % buttons.length];
  next.focus();
  e.preventDefault();
}

/** The finish step's three icon buttons; each name is also its tooltip. */
export function FinishToolbar({ busy, onManage, onRepair, onUninstall }: FinishToolbarProps) {
  const tools = [
    { name: 'Manage companions', icon: <SlidersIcon />, run: onManage, danger: false },
    { name: 'Repair installation', icon: <WrenchIcon />, run: onRepair, danger: false },
    { name: 'Uninstall managed MCP entries', icon: <TrashIcon />, run: onUninstall, danger: true },
  ];
  return (
    <div className="finish-toolbar" role="toolbar" aria-label="Setup actions" onKeyDown={moveFocus}>
      {tools.map((t) => (
        <button
          key={t.name}
          type="button"
          className={t.danger ? 'icon-tool-btn icon-tool-btn--danger' : 'icon-tool-btn'}
          aria-label={t.name}
          data-tooltip={t.name}
          disabled={busy}
          onClick={t.run}
        >
          {t.icon}
        </button>
      ))}
    </div>
  );
}
