import { useState, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactNode } from 'react';
import { CircleCheckBig, CircleExclamationPoint, CircleX, Eye, EyeOff, LoaderCircle } from 'lucide-react';
import { toneBar, toneText, type Strength } from './authText';

export const inputClass =
  'h-11 w-full rounded-lg border border-input bg-white px-3.5 text-sm text-foreground shadow-xs outline-none transition placeholder:text-muted-foreground/70 focus:border-primary focus:ring-4 focus:ring-primary/15 disabled:opacity-60';

export function Field({ id, label, aside, children }: { id: string; label: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <div className="flex items-center justify-between">
        <label htmlFor={id} className="text-sm font-medium text-foreground">
          {label}
        </label>
        {aside}
      </div>
      {children}
    </div>
  );
}

/** A password box with its own show/hide button. */
export function PasswordInput(props: InputHTMLAttributes<HTMLInputElement> & { shown?: boolean; onToggle?: () => void }) {
  const { shown: shownProp, onToggle, className, ...rest } = props;
  const [ownShown, setOwnShown] = useState(false);
  const shown = shownProp ?? ownShown;
  const toggle = onToggle ?? (() => setOwnShown((s) => !s));
  return (
    <div className="relative">
      <input {...rest} type={shown ? 'text' : 'password'} className={`${inputClass} pr-11 ${className ?? ''}`} />
      <button
        type="button"
        onClick={toggle}
        aria-label={shown ? 'Hide password' : 'Show password'}
        className="absolute inset-y-0 right-0 flex w-11 items-center justify-center rounded-r-lg text-muted-foreground hover:text-foreground"
      >
        {shown ? <EyeOff className="h-4 w-4" aria-hidden="true" /> : <Eye className="h-4 w-4" aria-hidden="true" />}
      </button>
    </div>
  );
}

export function PrimaryButton({ busy, children, ...rest }: ButtonHTMLAttributes<HTMLButtonElement> & { busy?: boolean }) {
  return (
    <button
      {...rest}
      className="inline-flex h-11 w-full items-center justify-center gap-2 rounded-lg bg-primary px-4 text-sm font-semibold text-primary-foreground shadow-sm shadow-primary/25 transition hover:bg-primary/90 disabled:cursor-not-allowed disabled:opacity-60"
    >
      {busy && <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />}
      {children}
    </button>
  );
}

export function ErrorAlert({ children }: { children: ReactNode }) {
  return (
    <div role="alert" className="flex gap-2.5 rounded-lg border border-red-200 bg-red-50 px-3.5 py-3 text-sm text-red-700">
      <CircleExclamationPoint className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
      <div className="min-w-0 space-y-1">{children}</div>
    </div>
  );
}

/** Five bars filled up to the score, with the strength's word under them. */
export function StrengthBars({ strength, children }: { strength: Strength & { score: number }; children?: ReactNode }) {
  return (
    <div className="pt-1" data-testid="strength">
      <div className="flex gap-1" aria-hidden="true">
        {[0, 1, 2, 3, 4].map((i) => (
          <span key={i} className={`h-1.5 flex-1 rounded-full ${i < strength.score ? toneBar[strength.tone] : 'bg-gray-200'}`} />
        ))}
      </div>
      <p className={`mt-1 text-xs font-medium ${toneText[strength.tone]}`}>{strength.label}</p>
      {children}
    </div>
  );
}

/** Under a confirmation field: whether it matches the new password (nothing while it is empty). */
export function MatchHint({ password, confirm }: { password: string; confirm: string }) {
  if (!confirm) return null;
  if (confirm !== password)
    return (
      <p className="flex items-center gap-1 text-xs font-medium text-red-600">
        <CircleX className="h-3.5 w-3.5" aria-hidden="true" /> Passwords do not match
      </p>
    );
  return password.length >= 8 ? (
    <p className="flex items-center gap-1 text-xs font-medium text-green-600">
      <CircleCheckBig className="h-3.5 w-3.5" aria-hidden="true" /> Passwords match
    </p>
  ) : null;
}
