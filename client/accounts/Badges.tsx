import { Award, Lock, MapPin, ShieldCheck } from 'lucide-react';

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
