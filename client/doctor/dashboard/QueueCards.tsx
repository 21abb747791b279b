import { Check, ChevronDown, ChevronUp, ClipboardList, FileText, History, LoaderCircle, Stethoscope, Trash2, UserX, Users, X } from 'lucide-react';
import type { ReactNode } from 'react';
import {
  PatientAvatar,
  QueueSourceBadge,
  entryMoment,
  genderLetter,
  queuePatient,
  tokenCode,
  tokenLabel,
  type QueueEntry,
} from '../../records';

const timeFormat = new Intl.DateTimeFormat('en-IN', { hour: '2-digit', minute: '2-digit' });
function clockTime(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : timeFormat.format(d);
}

function ageGender(entry: QueueEntry): string {
  const p = queuePatient(entry);
  const age = p.age ?? null;
  return `${age ?? '–'}y · ${genderLetter(p.gender)}`;
}

export const cardClass = 'rounded-xl border bg-card shadow-sm';
/** Token, name, age and gender of a list entry, its badges beside them, and the symptoms below. */
function EntryHeadline({ entry, children }: { entry: QueueEntry; children?: ReactNode }) {
  const p = queuePatient(entry);
  return (
    <>
      <div className="flex flex-wrap items-center gap-x-2 gap-y-1">
        <span className="font-mono text-xs font-semibold text-muted-foreground">{tokenCode(entry.tokenNumber)}</span>
        <span className="truncate text-sm font-semibold text-foreground">{p.name}</span>
        <span className="text-xs text-muted-foreground">{ageGender(entry)}</span>
        {children}
      </div>
      {p.symptoms?.trim() ? <p className="mt-0.5 truncate text-xs text-muted-foreground">{p.symptoms}</p> : null}
    </>
  );
}

const ghostButton =
  'inline-flex items-center gap-1.5 rounded-lg border bg-white px-3 py-1.5 text-xs font-medium text-foreground transition hover:bg-muted disabled:opacity-60';

interface StatProps {
  label: string;
  value: number;
  tone: string;
  icon: ReactNode;
  onPress?: () => void;
}

function Stat({ label, value, tone, icon, onPress }: StatProps) {
  const body = (
    <>
      <span className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-lg ${tone}`}>{icon}</span>
      <span className="min-w-0 text-left">
        <span className="block text-2xl font-bold leading-tight text-foreground">{value}</span>
        <span className="block text-xs font-medium text-muted-foreground">{label}</span>
      </span>
    </>
  );
  const cls = `${cardClass} flex items-center gap-3 p-4`;
  return onPress ? (
    <button type="button" onClick={onPress} className={`${cls} transition hover:border-primary/40 hover:shadow`} aria-label={`${label}: ${value}`}>
      {body}
    </button>
  ) : (
    <div className={cls} role="group" aria-label={`${label}: ${value}`}>
      {body}
    </div>
  );
}

export function StatsRow({ current, waiting, total, completed, onCompleted }: {
  current: number;
  waiting: number;
  total: number;
  completed: number;
  onCompleted?: () => void;
}) {
  return (
    <div data-tour="queue-stats" className="grid grid-cols-2 gap-3 lg:grid-cols-4">
      <Stat label="Current" value={current} tone="bg-teal-light text-teal" icon={<Stethoscope className="h-5 w-5" aria-hidden="true" />} />
      <Stat label="Waiting" value={waiting} tone="bg-warm-amber/10 text-amber-700" icon={<Users className="h-5 w-5" aria-hidden="true" />} />
      <Stat label="Total Today" value={total} tone="bg-medical-blue-light text-medical-blue" icon={<ClipboardList className="h-5 w-5" aria-hidden="true" />} />
      <Stat
        label="Completed"
        value={completed}
        tone="bg-success-light text-success"
        icon={<Check className="h-5 w-5" aria-hidden="true" />}
        onPress={completed > 0 ? onCompleted : undefined}
      />
    </div>
  );
}

export interface RemovalProps {
  pendingRemoval: string | null;
  onAskRemove: (id: string) => void;
  onConfirmRemove: (id: string) => void;
  onCancelRemove: () => void;
}

export function CurrentPatientCard({ entry, onConsult, onHistory, onNotHere, ...removal }: RemovalProps & {
  entry: QueueEntry;
  onConsult: (patientId: string) => void;
  onHistory: (patientId: string) => void;
  onNotHere: (id: string) => void;
}) {
  const p = queuePatient(entry);
  const missed = entry.missedCount ?? 0;
  const confirming = removal.pendingRemoval === entry.id;
  return (
    <section aria-labelledby="current-patient-title" className={`${cardClass} border-teal/30 p-5`}>
      <div className="flex flex-wrap items-center gap-2">
        <h2 id="current-patient-title" className="font-heading text-lg font-semibold text-foreground">
          Current Patient — {tokenLabel(entry.tokenNumber)}
        </h2>
        <QueueSourceBadge source={entry.source} />
        {missed > 0 && (
          <span className="rounded-full bg-red-100 px-2 py-0.5 text-xs font-semibold text-red-700">Called {missed}× — didn't show</span>
        )}
      </div>
      <dl className="mt-4 grid grid-cols-2 gap-x-6 gap-y-3 text-sm sm:grid-cols-4">
        <div>
          <dt className="text-xs text-muted-foreground">Name</dt>
          <dd className="font-medium text-foreground">{p.name}</dd>
        </div>
        <div>
          <dt className="text-xs text-muted-foreground">Age</dt>
          <dd className="font-medium text-foreground">{p.age ?? '–'}</dd>
        </div>
        <div>
          <dt className="text-xs text-muted-foreground">Gender</dt>
          <dd className="font-medium text-foreground">{p.gender || '–'}</dd>
        </div>
        <div className="col-span-2 sm:col-span-1">
          <dt className="text-xs text-muted-foreground">Symptoms</dt>
          <dd className="font-medium text-foreground">{p.symptoms?.trim() ? p.symptoms : 'Not specified'}</dd>
        </div>
      </dl>
      <div className="mt-5 flex flex-wrap gap-2">
        <button
          type="button"
          onClick={() => onConsult(p.id)}
          className="inline-flex items-center gap-2 rounded-lg bg-primary px-4 py-2 text-sm font-semibold text-primary-foreground shadow-sm hover:bg-primary/90"
        >
          <Stethoscope className="h-4 w-4" aria-hidden="true" />
          Start Consultation (AI Assist)
        </button>
        <button type="button" onClick={() => onHistory(p.id)} className={ghostButton}>
          <History className="h-4 w-4" aria-hidden="true" />
          View History
        </button>
        <button type="button" onClick={() => onNotHere(entry.id)} className={ghostButton}>
          <UserX className="h-4 w-4" aria-hidden="true" />
          Not Here
        </button>
        {confirming ? (
          <>
            <button
              type="button"
              onClick={() => removal.onConfirmRemove(entry.id)}
              className="inline-flex items-center gap-1.5 rounded-lg bg-destructive px-3 py-1.5 text-xs font-semibold text-destructive-foreground"
            >
              Yes, Remove
            </button>
            <button type="button" onClick={removal.onCancelRemove} className={ghostButton}>
              Cancel
            </button>
          </>
        ) : (
          <button type="button" onClick={() => removal.onAskRemove(entry.id)} className={`${ghostButton} text-destructive`}>
            <Trash2 className="h-4 w-4" aria-hidden="true" />
            Remove
          </button>
        )}
      </div>
    </section>
  );
}

export function WaitingList({ entries, onHistory, ...removal }: RemovalProps & {
  entries: QueueEntry[];
  onHistory: (patientId: string) => void;
}) {
  return (
    <section aria-labelledby="waiting-title" className={cardClass}>
      <h2 id="waiting-title" className="border-b px-5 py-3 font-heading text-base font-semibold text-foreground">
        Waiting Patients ({entries.length})
      </h2>
      {entries.length === 0 ? (
        <div className="px-5 py-10 text-center">
          <p className="text-sm font-medium text-foreground">No patients waiting</p>
          <p className="mt-1 text-xs text-muted-foreground">Patients will appear here as they check in</p>
        </div>
      ) : (
        <ul className="divide-y">
          {entries.map((entry, i) => {
            const p = queuePatient(entry);
            const missed = entry.missedCount ?? 0;
            const first = i === 0;
            const confirming = removal.pendingRemoval === entry.id;
            return (
              <li key={entry.id} className={`flex items-start gap-3 px-5 py-3 ${first ? 'bg-teal-light/70' : ''}`} aria-current={first ? 'step' : undefined}>
                <div className="relative">
                  <PatientAvatar name={p.name} />
                  {first && (
                    <span className="absolute -right-0.5 -top-0.5 flex h-3 w-3" aria-hidden="true">
                      <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-teal opacity-60" />
                      <span className="relative inline-flex h-3 w-3 rounded-full bg-teal" />
                    </span>
                  )}
                </div>
                <div className="min-w-0 flex-1">
                  <EntryHeadline entry={entry}>
                    <QueueSourceBadge source={entry.source} />
                    {missed > 0 && (
                      <span className="rounded-full bg-red-100 px-2 py-0.5 text-xs font-medium text-red-700">
                        {missed > 1 ? `Missed ×${missed}` : 'Missed'}
                      </span>
                    )}
                    {first && <span className="rounded-full bg-teal px-2 py-0.5 text-xs font-semibold text-white">Next</span>}
                  </EntryHeadline>
                </div>
                <div className="flex shrink-0 items-center gap-1.5">
                  <button type="button" onClick={() => onHistory(p.id)} className={ghostButton}>
                    History
                  </button>
                  {confirming ? (
                    <>
                      <button
                        type="button"
                        onClick={() => removal.onConfirmRemove(entry.id)}
                        className="rounded-lg bg-destructive px-2.5 py-1.5 text-xs font-semibold text-destructive-foreground"
                      >
                        Remove?
                      </button>
                      <button type="button" onClick={removal.onCancelRemove} className={ghostButton}>
                        No
                      </button>
                    </>
                  ) : (
                    <button
                      type="button"
                      onClick={() => removal.onAskRemove(entry.id)}
                      title="Remove from queue"
                      aria-label="Remove from queue"
                      className="rounded-lg p-1.5 text-muted-foreground transition hover:bg-red-50 hover:text-destructive"
                    >
                      <X className="h-4 w-4" aria-hidden="true" />
                    </button>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export function CompletedList({ entries, expanded, onToggle, loadingPatient, onPrescription, onHistory, listRef }: {
  entries: QueueEntry[];
  expanded: boolean;
  onToggle: () => void;
  loadingPatient: string | null;
  onPrescription: (patientId: string) => void;
  onHistory: (patientId: string) => void;
  listRef: React.Ref<HTMLElement>;
}) {
  return (
    <section ref={listRef} aria-labelledby="completed-title" className={cardClass}>
      <h2 id="completed-title" className="font-heading text-base font-semibold">
        <button
          type="button"
          onClick={onToggle}
          aria-expanded={expanded}
          className="flex w-full items-center justify-between px-5 py-3 text-left text-foreground"
        >
          Completed Patients ({entries.length})
          {expanded ? <ChevronUp className="h-4 w-4" aria-hidden="true" /> : <ChevronDown className="h-4 w-4" aria-hidden="true" />}
        </button>
      </h2>
      {expanded && (
        <ul className="divide-y border-t">
          {entries.map((entry) => {
            const p = queuePatient(entry);
            const moment = entryMoment(entry);
            const loading = loadingPatient === p.id;
            return (
              <li key={entry.id} className="flex items-start gap-3 px-5 py-3">
                <div className="relative">
                  <PatientAvatar name={p.name} />
                  <span className="absolute -bottom-0.5 -right-0.5 flex h-4 w-4 items-center justify-center rounded-full bg-success text-white" aria-hidden="true">
                    <Check className="h-3 w-3" />
                  </span>
                </div>
                <div className="min-w-0 flex-1">
                  <EntryHeadline entry={entry} />
                  <p className="mt-0.5 text-xs text-muted-foreground">
                    {moment.label} at {clockTime(moment.at)}
                  </p>
                </div>
                <div className="flex shrink-0 items-center gap-1.5">
                  <button type="button" disabled={loading} onClick={() => onPrescription(p.id)} className={ghostButton}>
                    {loading ? <LoaderCircle className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : <FileText className="h-3.5 w-3.5" aria-hidden="true" />}
                    Prescription
                  </button>
                  <button type="button" onClick={() => onHistory(p.id)} className={ghostButton}>
                    History
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
