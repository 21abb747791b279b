import { Stethoscope } from 'lucide-react';

/** The product mark: a small rounded square with a teal-to-primary gradient. */
export function ProductMark({ size = 'md' }: { size?: 'sm' | 'md' | 'lg' }) {
  const box = { sm: 'h-8 w-8 rounded-lg', md: 'h-9 w-9 rounded-xl', lg: 'h-12 w-12 rounded-2xl' }[size];
  const icon = { sm: 'h-4 w-4', md: 'h-5 w-5', lg: 'h-6 w-6' }[size];
  return (
    <span
      aria-hidden="true"
      className={`${box} inline-flex shrink-0 items-center justify-center bg-gradient-to-br from-teal to-primary text-white shadow-sm shadow-primary/30`}
    >
      <Stethoscope className={icon} strokeWidth={2.25} />
    </span>
  );
}

export function PoweredBy({ className = '' }: { className?: string }) {
  return (
    <p className={`text-xs text-muted-foreground ${className}`}>
      Powered by <span className="font-semibold">Dunmere Innovations Private Limited</span>
    </p>
  );
}

/** A centred spinning ring over the full window height. */
export function FullPageSpinner() {
  return (
    <div className="flex min-h-dvh items-center justify-center" role="status" aria-label="Loading">
      <span className="h-10 w-10 animate-spin rounded-full border-4 border-primary/20 border-t-primary" />
    </div>
  );
}

/** What the whole window shows while a page module loads. */
export function PageLoading() {
  return (
    <div className="flex min-h-dvh items-center justify-center">
      {/* The system font, as on the splash: a page that uses no web font (the kiosk on a phone) must not fetch one for this. */}
      <p className="animate-pulse font-semibold text-primary [font-family:ui-sans-serif,system-ui,sans-serif]">Loading...</p>
    </div>
  );
}
