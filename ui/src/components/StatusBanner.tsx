import { useRef } from 'react';
import type { BannerState } from '../types';
import { Card } from './Card';

export interface StatusBannerProps {
  banner: BannerState | null;
  busy: boolean;
}

/**
 * The one status banner at the top of the main area. Two live regions stay in place whatever is
 * shown, so that assistive technology announces each change: info and success messages politely
 * (status), errors at once (alert).
 */
export function StatusBanner({ banner, busy }: StatusBannerProps) {
  // A repeated error (the same gate refusing twice) is announced again: each new banner remounts.
  const seen = useRef<{ banner: BannerState | null; n: number }>({ banner: null, n: 0 });
  if (seen.current.banner !== banner) seen.current = { banner, n: seen.current.n + 1 };

  let polite = null;
  let alert = null;
  if (banner?.kind === 'error') {
    alert = (
      <Card key={seen.current.n} className="error-banner">
        {banner.message}
      </Card>
    );
  } else if (banner?.kind === 'success') {
    polite = <Card className="success-banner">{banner.message}</Card>;
  } else if (banner?.kind === 'info') {
    polite = (
      <Card className={busy ? 'status-banner status-banner--busy' : 'status-banner'}>
        {busy && <span className="status-banner__spinner" aria-hidden="true" />}
        {busy ? <span className="status-banner__message">{banner.message}</span> : banner.message}
      </Card>
    );
  }
  return (
    <div className={banner ? 'status-region' : 'status-region status-region--empty'}>
      <div className="status-region__polite" role="status">
        {polite}
      </div>
      <div className="status-region__alert" role="alert">
        {alert}
      </div>
    </div>
  );
}
