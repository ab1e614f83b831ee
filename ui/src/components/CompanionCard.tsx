import type { MouseEvent } from 'react';
import type { SourceLink } from '../constants';

export interface CompanionCardProps {
  name: string;
  description: string;
  whyInstall: string;
  author: string;
  logoSrc: string;
  selected: boolean;
  onToggle: () => void;
  links: readonly SourceLink[];
}

// A link's click goes no further than the link: it neither reaches the page-wide link handlers
// nor counts as a click on the card.
const stopAtLink = (e: MouseEvent<HTMLAnchorElement>) => e.stopPropagation();

/** One optional companion on the step-2 list; the whole card is the label of its checkbox. */
export function CompanionCard({ name, description, whyInstall, author, logoSrc, selected, onToggle, links }: CompanionCardProps) {
  return (
    <article className={selected ? 'companion-card companion-card--selected' : 'companion-card'}>
      <label className="companion-card__label">
        <input type="checkbox" checked={selected} onChange={onToggle} />
        <div className="companion-card__body">
          <div className="companion-card__header">
            <img className="companion-card__logo" src={logoSrc} alt="" />
            <div>
              <h3 className="companion-card__name">{name}</h3>
              <p className="companion-card__author">{author}</p>
            </div>
          </div>
          <p className="companion-card__description">{description}</p>
          <p className="companion-card__why">
            <strong>Why add this?</strong> {whyInstall}
          </p>
          <div className="companion-card__links">
            {links.map((link) => (
              <a key={link.url} href={link.url} target="_blank" rel="noreferrer" onClick={stopAtLink}>
                {link.label}
              </a>
            ))}
          </div>
        </div>
      </label>
    </article>
  );
}
