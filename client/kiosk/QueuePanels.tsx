import { Clock, ListOrdered, PartyPopper, UserCheck, UserPlus, Users } from 'lucide-react';
import { primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { estimateFor, type ShownQueue } from './kioskRules';
import type { KioskRegistrationReply, WaitEstimate } from './kioskTypes';

const GENDER_WORDS: Record<string, string> = { MALE: 'Male', FEMALE: 'Female', OTHER: 'Other' };
const panel = 'rounded-2xl border bg-card p-4 shadow-sm';

/** The register view's side cards: who is in, and the first five who wait. */
export function SideQueue({ shown, estimate }: { shown: ShownQueue; estimate: WaitEstimate | null }) {
  const more = shown.waiting.length - 5;
  return (
    <>
      <section className={panel} aria-labelledby="kiosk-side-current">
        <h2 id="kiosk-side-current" className="mb-2 flex items-center gap-2 text-sm font-semibold text-muted-foreground">
          <UserCheck className="h-4 w-4 text-teal" aria-hidden="true" /> Current
        </h2>
        {shown.current ? (
          <p className="flex items-baseline gap-2">
            <span className="font-heading text-2xl font-bold text-teal">{`#${shown.current.tokenNumber}`}</span>
            <span className="truncate text-foreground">{shown.current.patient.name}</span>
          </p>
        ) : (
          <p className="text-sm text-muted-foreground">No patient currently</p>
        )}
      </section>
      <section className={panel} aria-labelledby="kiosk-side-waiting">
        <h2 id="kiosk-side-waiting" className="mb-2 flex items-center gap-2 text-sm font-semibold text-muted-foreground">
          <Users className="h-4 w-4 text-primary" aria-hidden="true" /> {`Waiting: ${shown.waiting.length}`}
        </h2>
        {shown.waiting.length === 0 ? (
          <p className="text-sm text-muted-foreground">No patients waiting</p>
        ) : (
          <ul className="space-y-1.5 text-sm">
            {shown.waiting.slice(0, 5).map((e, i) => (
              <li key={e.id} className="flex items-center gap-2">
                <span className="w-10 font-semibold text-primary">{`#${e.tokenNumber}`}</span>
                <span className="min-w-0 flex-1 truncate">{e.patient.name}</span>
                <span className="text-xs text-muted-foreground">{`~${estimateFor(e, i, estimate)}m`}</span>
              </li>
            ))}
            {more > 0 && <li className="text-xs text-muted-foreground">{`+${more} more`}</li>}
          </ul>
        )}
      </section>
    </>
  );
}

/** The kiosk's full queue screen. */
export function QueueView({ shown, estimate, onRegister }: { shown: ShownQueue; estimate: WaitEstimate | null; onRegister: () => void }) {
  const next = shown.waiting[0];
  return (
    <div className="space-y-4">
      <div className="grid gap-4 md:grid-cols-2">
        <section className={`${panel} text-center`} aria-labelledby="kiosk-current">
          <h2 id="kiosk-current" className="flex items-center justify-center gap-2 font-semibold text-muted-foreground">
            <UserCheck className="h-5 w-5 text-teal" aria-hidden="true" /> Current Patient
          </h2>
          {shown.current ? (
            <>
              <p className="mt-2 font-heading text-6xl font-bold text-teal">{`#${shown.current.tokenNumber}`}</p>
              <p className="mt-1 text-lg text-foreground">{shown.current.patient.name}</p>
            </>
          ) : (
            <p className="mt-4 text-muted-foreground">No patient currently</p>
          )}
        </section>
        <section className={`${panel} text-center`} aria-labelledby="kiosk-next">
          <h2 id="kiosk-next" className="flex items-center justify-center gap-2 font-semibold text-muted-foreground">
            <Clock className="h-5 w-5 text-warm-amber" aria-hidden="true" /> Next Patient
          </h2>
          {next ? (
            <>
              <p className="mt-2 font-heading text-5xl font-bold text-primary">{`#${next.tokenNumber}`}</p>
              <p className="mt-1 text-lg text-foreground">{next.patient.name}</p>
            </>
          ) : (
            <p className="mt-4 text-muted-foreground">No patients waiting</p>
          )}
        </section>
      </div>
      <section className={panel} aria-labelledby="kiosk-waiting">
        <h2 id="kiosk-waiting" className="mb-3 flex items-center gap-2 font-semibold text-foreground">
          <ListOrdered className="h-5 w-5 text-primary" aria-hidden="true" /> {`Waiting Queue (${shown.waiting.length})`}
        </h2>
        {shown.waiting.length === 0 ? (
          <p className="text-sm text-muted-foreground">No patients waiting</p>
        ) : (
          <ul className="space-y-2">
            {shown.waiting.map((e, i) => (
              <li key={e.id} className={`flex items-center gap-3 rounded-xl border p-3 ${i === 0 ? 'border-primary bg-primary/5' : ''}`}>
                <span className="w-14 font-heading text-xl font-bold text-primary">{`#${e.tokenNumber}`}</span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate font-medium">{e.patient.name}</span>
                  <span className="block text-xs text-muted-foreground">{`${e.patient.age ?? ''}y, ${GENDER_WORDS[e.patient.gender ?? ''] ?? e.patient.gender ?? ''}`}</span>
                </span>
                {i === 0 && <span className="rounded-full bg-primary px-2 py-0.5 text-xs font-semibold text-primary-foreground">Next</span>}
                <span className="text-sm text-muted-foreground">{`~${estimateFor(e, i, estimate)} min`}</span>
              </li>
            ))}
          </ul>
        )}
      </section>
      <button type="button" className={primaryButtonClass} onClick={onRegister}>
        <UserPlus className="h-4 w-4" aria-hidden="true" /> Register New Patient
      </button>
    </div>
  );
}

/** "Registration Successful!" (or "Already Registered!") with the token. */
export function SuccessView({ reply, qr, onQueue, onAnother }: { reply: KioskRegistrationReply; qr: boolean; onQueue: () => void; onAnother: () => void }) {
  return (
    <section className="space-y-4 rounded-2xl border bg-card p-6 text-center shadow-sm sm:p-8" aria-labelledby="kiosk-success">
      <PartyPopper className="mx-auto h-10 w-10 text-success" aria-hidden="true" />
      <h2 id="kiosk-success" className="font-heading text-2xl font-bold text-foreground">{reply.duplicate ? 'Already Registered!' : 'Registration Successful!'}</h2>
      {reply.duplicate && reply.message && <p className="text-muted-foreground">{reply.message}</p>}
      <div className="mx-auto max-w-xs rounded-2xl bg-primary/10 p-5">
        <p className="text-sm font-medium text-muted-foreground">Your Token Number</p>
        <p className="font-heading text-6xl font-bold text-primary">{`#${reply.tokenNumber}`}</p>
        <p className="mt-1 text-lg font-semibold text-foreground">{reply.patientName}</p>
      </div>
      <p className="text-foreground">
        {'Position '}
        <strong>{`#${reply.queuePosition}`}</strong>
        {' in queue'}
      </p>
      {(reply.estimatedWaitMinutes ?? 0) > 0 && <p className="text-sm text-muted-foreground">{`~${reply.estimatedWaitMinutes} min wait`}</p>}
      <div className="flex flex-wrap justify-center gap-3">
        {!qr && (
          <button type="button" className={secondaryButtonClass} onClick={onQueue}>
            <ListOrdered className="h-4 w-4" aria-hidden="true" /> View Queue
          </button>
        )}
        <button type="button" className={primaryButtonClass} onClick={onAnother}>
          Register Another
        </button>
      </div>
    </section>
  );
}
