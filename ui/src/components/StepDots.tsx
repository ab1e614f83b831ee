export interface StepDotsProps {
  current: number;
  total: number;
}

/** One dot per step: the current one active, earlier ones done. */
export function StepDots({ current, total }: StepDotsProps) {
  const dots = [];
  for (let i = 0; i < total; i += 1) {
    let cls = 'step-dots__dot';
    if (i === current) cls += ' step-dots__dot--active';
    else if (i < current) cls += ' step-dots__dot--done';
    dots.push(<span key={i} className={cls} />);
  }
  return (
    <div className="step-dots" role="img" aria-label={`Step ${current + 1} of ${total}`}>
      {dots}
    </div>
  );
}
