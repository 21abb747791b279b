import { useState, type ReactElement, cloneElement, type FocusEvent, type MouseEvent, useId } from 'react';

interface Trigger {
  onMouseEnter?: (e: MouseEvent<HTMLElement>) => void;
  onMouseLeave?: (e: MouseEvent<HTMLElement>) => void;
  onFocus?: (e: FocusEvent<HTMLElement>) => void;
  onBlur?: (e: FocusEvent<HTMLElement>) => void;
  'aria-describedby'?: string;
}

/**
 * A label shown at once to the right of its trigger while hovered or focused.
 * Fixed positioning keeps it clear of the rail's own clipping.
 */
export function RightTooltip({ label, children }: { label: string; children: ReactElement<Trigger> }) {
  const [pos, setPos] = useState<{ top: number; left: number } | null>(null);
  const id = useId();
  const show = (el: HTMLElement) => {
    const r = el.getBoundingClientRect();
    setPos({ top: r.top + r.height / 2, left: r.right + 10 });
  };
  const hide = () => setPos(null);
  return (
    <>
      {cloneElement(children, {
        onMouseEnter: (e: MouseEvent<HTMLElement>) => show(e.currentTarget),
        onMouseLeave: hide,
        onFocus: (e: FocusEvent<HTMLElement>) => show(e.currentTarget),
        onBlur: hide,
        'aria-describedby': pos ? id : undefined,
      })}
      {pos && (
        <span
          id={id}
          role="tooltip"
          className="pointer-events-none fixed z-50 -translate-y-1/2 whitespace-nowrap rounded-md bg-foreground px-2.5 py-1.5 text-xs font-medium text-background shadow-lg"
          style={{ top: pos.top, left: pos.left }}
        >
          {label}
        </span>
      )}
    </>
  );
}
