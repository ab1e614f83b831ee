import type { ReactNode, Ref } from 'react';

export interface ShellProps {
  title: string;
  subtitle?: string;
  children?: ReactNode;
  footer?: ReactNode;
  logoSrc: string;
  /** The accessible name of the scrolling main area. */
  mainLabel?: string;
  mainRef?: Ref<HTMLElement>;
}

/** The page frame: brand header, scrolling main area and optional footer. */
export function Shell({ title, subtitle = '', children, footer, logoSrc, mainLabel, mainRef }: ShellProps) {
  return (
    <div className="shell">
      <header className="shell__header">
        <div className="shell__brand">
          <img className="shell__logo" src={logoSrc} alt="" />
          <div>
            <h1 className="shell__title">{title}</h1>
            {subtitle !== '' && <p className="shell__subtitle">{subtitle}</p>}
          </div>
        </div>
      </header>
      {/* Focusable so that the keyboard can scroll it (WebKit gives a scrolling area no focus of its own). */}
      <main className="shell__main" tabIndex={0} aria-label={mainLabel} ref={mainRef}>
        {children}
      </main>
      {footer !== undefined && footer !== null && <footer className="shell__footer">{footer}</footer>}
    </div>
  );
}
