import type { ReactNode } from 'react';
import { Award, type LucideIcon, Lock, MapPin, ShieldCheck } from 'lucide-react';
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

const BADGES = [
  { icon: Lock, text: '256-bit Encryption' },
  { icon: ShieldCheck, text: 'DPDP Compliant' },
  { icon: MapPin, text: 'Hosted in India' },
  { icon: Award, text: '99.9% Uptime' },
];

/** The four trust badges of the public pages' side column. */
export function Badges({ className = '' }: { className?: string }) {
  return (
    <ul className={`flex flex-wrap gap-2 ${className}`}>
      {BADGES.map(({ icon: Icon, text }) => (
        <li key={text} className="inline-flex items-center gap-1.5 rounded-full border border-white/80 bg-white/70 px-3 py-1 text-xs font-medium text-foreground/75 shadow-xs">
          <Icon className="h-3.5 w-3.5 text-teal" aria-hidden="true" />
          {text}
        </li>
      ))}
    </ul>
  );
}

export interface Feature {
  icon: LucideIcon;
  title: string;
  text: string;
}

const FEATURE_DELAYS = ['[animation-delay:150ms]', '[animation-delay:300ms]', '[animation-delay:450ms]', '[animation-delay:600ms]'];

/** The sign-in pages' list of what the product does, each line rising in after the one before. */
export function FeatureList({ features }: { features: Feature[] }) {
  return (
    <ul className="mt-8 grid max-w-lg gap-4">
      {features.map(({ icon: Icon, title, text }, i) => (
        <li key={title} className={`flex items-start gap-3.5 animate-rise-in ${FEATURE_DELAYS[i]}`}>
          <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-white shadow-sm ring-1 ring-indigo-100">
            <Icon className="h-5 w-5 text-primary" aria-hidden="true" />
          </span>
          <span>
            <span className="block text-sm font-semibold text-foreground">{title}</span>
            <span className="block text-sm text-muted-foreground">{text}</span>
          </span>
        </li>
      ))}
    </ul>
  );
}
