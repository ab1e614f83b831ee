import { act, fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { Badge, Button, Card, Disclaimer, Field, InfoNotice, Shell, StepDots } from '.';

describe('Shell', () => {
  it('renders the brand header, main area and footer', () => {
    const { container } = render(
      <Shell title="Zelvane Brimor" subtitle="Step 1 · Install Claude Desktop" logoSrc="/logo.png" footer={<span>foot</span>}>
        <p>body</p>
      </Shell>,
    );
    const shell = container.firstElementChild!;
    expect(shell).toHaveClass('shell');
    const header = shell.querySelector('header.shell__header')!;
    const logo = header.querySelector('.shell__brand > img.shell__logo')!;
    expect(logo).toHaveAttribute('src', '/logo.png');
    expect(logo).toHaveAttribute('alt', '');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Zelvane Brimor');
    expect(header.querySelector('p')).toHaveTextContent('Step 1 · Install Claude Desktop');
    expect(shell.querySelector('main.shell__main')).toHaveTextContent('body');
    expect(shell.querySelector('footer.shell__footer')).toHaveTextContent('foot');
    expect(Array.from(shell.children).map((c) => c.tagName)).toEqual(['HEADER', 'MAIN', 'FOOTER']);
  });

  it('leaves out an empty subtitle and a missing footer', () => {
    const { container } = render(<Shell title="T" subtitle="" logoSrc="/logo.png" />);
    expect(container.querySelector('.shell__header p')).toBeNull();
    expect(container.querySelector('footer')).toBeNull();
  });
});

describe('Card', () => {
  it('is a section with class card plus the given class, trimmed', () => {
    const { container } = render(
      <>
        <Card>a</Card>
        <Card className="error-banner">b</Card>
      </>,
    );
    const [a, b] = Array.from(container.querySelectorAll('section'));
    expect(a.getAttribute('class')).toBe('card');
    expect(b.getAttribute('class')).toBe('card error-banner');
  });
});

describe('Button', () => {
  it('defaults to a primary button of type "button"', () => {
    render(<Button>Go</Button>);
    const b = screen.getByRole('button', { name: 'Go' });
    expect(b.getAttribute('class')).toBe('btn btn--primary');
    expect(b).toHaveAttribute('type', 'button');
    expect(b).toBeEnabled();
  });

  it('takes a variant, a type and a disabled state', () => {
    const onClick = vi.fn();
    render(
      <>
        <Button variant="secondary" onClick={onClick}>
          S
        </Button>
        <Button variant="ghost" disabled onClick={onClick}>
          G
        </Button>
        <Button type="submit">Sub</Button>
      </>,
    );
    expect(screen.getByRole('button', { name: 'S' })).toHaveClass('btn', 'btn--secondary');
    expect(screen.getByRole('button', { name: 'G' })).toHaveClass('btn', 'btn--ghost');
    expect(screen.getByRole('button', { name: 'G' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Sub' })).toHaveAttribute('type', 'submit');
    // Clicked as the browser clicks (element.click()), which sends nothing to a disabled button.
    act(() => screen.getByRole('button', { name: 'S' }).click());
    act(() => screen.getByRole('button', { name: 'G' }).click());
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe('Badge', () => {
  it.each(['success', 'warning', 'neutral'] as const)('renders a %s status pill', (status) => {
    render(<Badge status={status} label="Found" />);
    const badge = screen.getByRole('status');
    expect(badge.tagName).toBe('SPAN');
    expect(badge.getAttribute('class')).toBe(`badge badge--${status}`);
    expect(badge).toHaveTextContent('Found');
  });
});

describe('Field', () => {
  it('is a label with the label text, the control and the hint', () => {
    const { container } = render(
      <Field label="Vault path" hint="A folder on this computer">
        <input />
      </Field>,
    );
    const label = container.querySelector('label.field')!;
    expect(Array.from(label.children).map((c) => c.className || c.tagName)).toEqual([
      'field__label',
      'INPUT',
      'field__hint',
    ]);
    expect(screen.getByLabelText(/Vault path/)).toBe(label.querySelector('input'));
  });

  it('leaves out a missing hint', () => {
    const { container } = render(
      <Field label="Name">
        <input />
      </Field>,
    );
    expect(container.querySelector('.field__hint')).toBeNull();
  });
});

describe('StepDots', () => {
  it('marks earlier steps done and the current one active', () => {
    render(<StepDots current={2} total={7} />);
    const dots = screen.getByLabelText('Step 3 of 7');
    expect(dots).toHaveClass('step-dots');
    const spans = Array.from(dots.querySelectorAll('span'));
    expect(spans).toHaveLength(7);
    expect(spans.map((s) => s.getAttribute('class'))).toEqual([
      'step-dots__dot step-dots__dot--done',
      'step-dots__dot step-dots__dot--done',
      'step-dots__dot step-dots__dot--active',
      'step-dots__dot',
      'step-dots__dot',
      'step-dots__dot',
      'step-dots__dot',
    ]);
  });

  it('labels the first step "Step 1 of N"', () => {
    render(<StepDots current={0} total={7} />);
    expect(screen.getByLabelText('Step 1 of 7').querySelectorAll('.step-dots__dot--done')).toHaveLength(0);
  });
});

describe('Disclaimer and InfoNotice', () => {
  it('renders an amber aside with a hidden icon and the content', () => {
    const { container } = render(<Disclaimer>Careful</Disclaimer>);
    const aside = container.querySelector('aside.disclaimer')!;
    const icon = aside.querySelector('.disclaimer__icon')!;
    expect(icon).toHaveAttribute('aria-hidden', 'true');
    expect(icon.querySelector('svg')).toHaveAttribute('width', '20');
    expect(aside.querySelector('.disclaimer__content')).toHaveTextContent('Careful');
  });

  it('renders a green aside with a hidden icon and the content', () => {
    const { container } = render(<InfoNotice>Note</InfoNotice>);
    const aside = container.querySelector('aside.info-notice')!;
    expect(aside.querySelector('.info-notice__icon')).toHaveAttribute('aria-hidden', 'true');
    expect(aside.querySelector('.info-notice__icon svg')).toHaveAttribute('height', '20');
    expect(aside.querySelector('.info-notice__content')).toHaveTextContent('Note');
  });
});
