import type { MouseEventHandler, ReactNode } from 'react';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost';

export interface ButtonProps {
  children?: ReactNode;
  variant?: ButtonVariant;
  disabled?: boolean;
  onClick?: MouseEventHandler<HTMLButtonElement>;
  type?: 'button' | 'submit' | 'reset';
}

export function Button({ children, variant = 'primary', disabled = false, onClick, type = 'button' }: ButtonProps) {
  return (
    <button type={type} className={`btn btn--${variant}`} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}
