import { useId, type MouseEvent } from 'react';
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

/**
 * One optional companion on the step-2 list. The whole card is the label of its checkbox (a click
 * anywhere toggles it), but assistive technology names the checkbox by the companion's name alone
 * and reads the rest of the card as its description.
 */
export function CompanionCard({ name, description, whyInstall, author, logoSrc, selected, onToggle, links }: CompanionCardProps) {
  const id = useId();
  const ids = { name: `${id}-name`, author: `${id}-author`, description: `${id}-description`, why: `${id}-why`, links: `${id}-links` };
  return (
    <article className={selected ? 'companion-card companion-card--selected' : 'companion-card'}>
      <label className="companion-card__label">
        <input
          type="checkbox"
          checked={selected}
          onChange={onToggle}
          aria-labelledby={ids.name}
          aria-describedby={`${ids.author} ${ids.description} ${ids.why} ${ids.links}`}
        />
        <div className="companion-card__body">
          <div className="companion-card__header">
            <img className="companion-card__logo" src={logoSrc} alt="" />
            <div>
              <h3 className="companion-card__name" id={ids.name}>
                {name}
              </h3>
              <p className="companion-card__author" id={ids.author}>
                {author}
              </p>
            </div>
          </div>
          <p className="companion-card__description" id={ids.description}>
            {description}
          </p>
          <p className="companion-card__why" id={ids.why}>
            <strong>Why add this?</strong> {whyInstall}
          </p>
          <div className="companion-card__links" id={ids.links}>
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
