import type { ReactNode } from 'react';
import { PoweredBy, ProductMark } from '../core/brand';

export function BrandHeading({ className = '' }: { className?: string }) {
  return (
    <div className={`flex items-center gap-3 ${className}`}>
      <ProductMark size="lg" />
      <div>
        <p className="font-heading text-2xl font-extrabold leading-tight tracking-tight text-foreground">Halvora</p>
        <p className="text-xs font-medium text-muted-foreground">by Dunmere Innovations</p>
      </div>
    </div>
  );
}

export function AuthBackground({ children }: { children: ReactNode }) {
  return <div className="min-h-dvh bg-gradient-to-br from-sky-50 via-blue-50 to-indigo-100">{children}</div>;
}

/** The white card that holds a public page's steps. */
export function AuthCard({ children }: { children: ReactNode }) {
  return (
    <div className="w-full max-w-[420px] overflow-hidden rounded-2xl border border-white/70 bg-white/95 p-6 shadow-xl shadow-indigo-900/5 backdrop-blur sm:p-8">
      {children}
    </div>
  );
}

/** A centred public page: brand above the card, links under it, the credit at the bottom. */
export function CenteredAuthPage({ children, below }: { children: ReactNode; below?: ReactNode }) {
  return (
    <AuthBackground>
      <main className="flex min-h-dvh flex-col items-center px-4 py-10">
        <div className="flex w-full flex-1 flex-col items-center justify-center gap-6">
          <BrandHeading />
          <AuthCard>{children}</AuthCard>
          {below}
        </div>
        <PoweredBy className="mt-8 text-center" />
      </main>
    </AuthBackground>
  );
}
