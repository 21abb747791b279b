import { queueSourceLabel, type QueueSourceLabel } from './queue';

const STYLES: Record<QueueSourceLabel, string> = {
  QR: 'bg-medical-blue-light text-medical-blue',
  Kiosk: 'bg-teal-light text-teal',
  'Walk-in': 'bg-warm-amber/10 text-amber-700',
  Staff: 'bg-muted text-muted-foreground',
};

/** How the visit was registered, as a small badge. */
export function QueueSourceBadge({ source, className = '' }: { source: string | null | undefined; className?: string }) {
  const label = queueSourceLabel(source);
  return (
    <span className={`inline-flex items-center rounded-full px-2 py-0.5 text-xs font-medium ${STYLES[label]} ${className}`}>
      {label}
    </span>
  );
}
