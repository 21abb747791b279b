// Form and card pieces every workspace draws with.
import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { CircleAlert, RefreshCw, X } from 'lucide-react';

export const inputClass =
  'h-11 w-full rounded-lg border border-input bg-white px-3.5 text-sm text-foreground shadow-xs outline-none transition placeholder:text-muted-foreground/70 focus:border-primary focus:ring-4 focus:ring-primary/15 disabled:opacity-60';

export const primaryButtonClass =
  'inline-flex h-11 items-center justify-center gap-2 rounded-lg bg-primary px-4 text-sm font-semibold text-primary-foreground shadow-sm shadow-primary/25 transition hover:bg-primary/90 disabled:cursor-not-allowed disabled:opacity-60';

export const secondaryButtonClass =
  'inline-flex h-10 items-center justify-center gap-2 rounded-lg border border-input bg-white px-3.5 text-sm font-medium text-foreground shadow-xs transition hover:bg-secondary disabled:cursor-not-allowed disabled:opacity-60';

export function Card({ title, icon, aside, children, className = '' }: { title?: ReactNode; icon?: ReactNode; aside?: ReactNode; children: ReactNode; className?: string }) {
  const headingId = useId();
  return (
    <section className={`rounded-xl border bg-card p-4 shadow-sm sm:p-6 ${className}`} aria-labelledby={title ? headingId : undefined}>
      {title && (
        <div className="mb-4 flex items-center justify-between gap-3">
          <h2 id={headingId} className="flex items-center gap-2 font-heading text-lg font-semibold text-foreground">
            {icon}
            {title}
          </h2>
          {aside}
        </div>
      )}
      {children}
    </section>
  );
}

export function Field({ id, label, hint, children }: { id: string; label: ReactNode; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <label htmlFor={id} className="block text-sm font-medium text-foreground">
        {label}
      </label>
      {children}
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}

export function ErrorAlert({ children }: { children: ReactNode }) {
  return (
    <div role="alert" className="flex gap-2.5 rounded-lg border border-red-200 bg-red-50 px-3.5 py-3 text-sm text-red-700">
      <CircleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
      <div className="min-w-0">{children}</div>
    </div>
  );
}

/** A page's load failure: its message and a "Retry" button. */
export function RetryAlert({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <ErrorAlert>
      <p>{message}</p>
      <button type="button" className={`${secondaryButtonClass} mt-2 h-9`} onClick={onRetry}>
        <RefreshCw className="h-4 w-4" aria-hidden="true" /> Retry
      </button>
    </ErrorAlert>
  );
}

export function PageHeading({ children }: { children: ReactNode }) {
  return <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{children}</h1>;
}

/** A plain figure with its label, as the boards' summary rows show them. */
export function StatTile({ label, value }: { label: string; value: number }) {
  return (
    <div className="rounded-xl border bg-card p-4 shadow-sm" role="group" aria-label={label}>
      <p className="text-2xl font-bold text-foreground">{value}</p>
      <p className="text-xs font-medium text-muted-foreground">{label}</p>
    </div>
  );
}

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * A modal dialog, open while it is rendered: the page behind is inert, Tab and Shift+Tab cycle inside it,
 * Escape and a click on the backdrop close it, and focus goes back where it was when it leaves.
 * The modal `<dialog>` alone lets Tab wander out to the window's own controls in some engines, so the
 * cycle is kept here as well.
 */
export function Dialog({
  titleId,
  describedBy,
  onClose,
  children,
  role = 'dialog',
  closeButton = true,
  className = 'max-w-md',
}: {
  /** The id of the heading (or text) that names the dialog. */
  titleId: string;
  describedBy?: string;
  onClose: () => void;
  children: ReactNode;
  /** `alertdialog` for a question that interrupts the work. */
  role?: 'dialog' | 'alertdialog';
  closeButton?: boolean;
  className?: string;
}) {
  const ref = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const dialog = ref.current;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (dialog && !dialog.open) {
      if (typeof dialog.showModal === 'function') dialog.showModal();
      else dialog.setAttribute('open', '');
    }
    if (dialog && !dialog.contains(document.activeElement)) {
      (dialog.querySelector<HTMLElement>('[autofocus], [data-autofocus]') ?? dialog.querySelector<HTMLElement>(FOCUSABLE))?.focus();
    }
    return () => {
      if (dialog?.open && typeof dialog.close === 'function') dialog.close();
      if (before?.isConnected) before.focus();
    };
  }, []);

  const keepFocusInside = (e: KeyboardEvent<HTMLDialogElement>) => {
    if (e.key !== 'Tab') return;
    const items = Array.from(e.currentTarget.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (items.length === 0) return;
    const first = items[0];
    const last = items[items.length - 1];
    const active = document.activeElement;
    if (e.shiftKey && (active === first || !e.currentTarget.contains(active))) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (active === last || !e.currentTarget.contains(active))) {
      e.preventDefault();
      first.focus();
    }
  };

  return (
    <dialog
      ref={ref}
      role={role === 'alertdialog' ? 'alertdialog' : undefined}
      aria-modal="true"
      aria-labelledby={titleId}
      aria-describedby={describedBy}
      onCancel={(e) => {
        e.preventDefault();
        onClose();
      }}
      onKeyDown={(e) => {
        // Engines without a native cancel event (and test DOMs) still close on Escape.
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          onClose();
          return;
        }
        keepFocusInside(e);
      }}
      onClick={(e) => {
        // A click on the backdrop lands on the dialog element itself.
        if (e.target === e.currentTarget) onClose();
      }}
      className={`m-auto w-[calc(100%-2rem)] rounded-2xl border bg-card p-0 text-foreground shadow-xl backdrop:bg-black/40 ${className}`}
    >
      <div className="relative space-y-4 p-6">
        {closeButton && (
          <button type="button" aria-label="Close" onClick={onClose} className="absolute right-4 top-4 rounded-md p-1 text-muted-foreground hover:bg-secondary">
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        )}
        {children}
      </div>
    </dialog>
  );
}
