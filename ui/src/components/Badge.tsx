export type BadgeStatus = 'success' | 'warning' | 'neutral';

export interface BadgeProps {
  status: BadgeStatus;
  label: string;
}

export function Badge({ status, label }: BadgeProps) {
  return (
    <span className={`badge badge--${status}`} role="status">
      {label}
    </span>
  );
}
