import type { BannerState } from '../types';
import { Card } from './Card';

export interface StatusBannerProps {
  banner: BannerState | null;
  busy: boolean;
}

/** The one status banner at the top of the main area. */
export function StatusBanner({ banner, busy }: StatusBannerProps) {
  if (!banner) return null;
  switch (banner.kind) {
    case 'error':
      return <Card className="error-banner">{banner.message}</Card>;
    case 'success':
      return <Card className="success-banner">{banner.message}</Card>;
    case 'info':
      return (
        <Card className={busy ? 'status-banner status-banner--busy' : 'status-banner'}>
          {busy && <span className="status-banner__spinner" aria-hidden="true" />}
          {busy ? <span className="status-banner__message">{banner.message}</span> : banner.message}
        </Card>
      );
  }
}
