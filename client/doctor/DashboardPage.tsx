import { useCallback, useEffect, useState } from 'react';
import { api } from '../core/apiClient';
import { useRealtimeEvent } from '../core/RealtimeProvider';
import { useSession } from '../core/session';
import { groupQueue, normalizeQueueEntry, QueueSourceBadge, tokenShort, type QueueEntry } from '../records';

const POLL_MS = 10_000;

/**
 * Today's queue as a plain list, live through "queueUpdated" and a poll. It stands in until
 * the full dashboard with calling and skipping is built.
 */
export default function DoctorDashboardPage() {
  const { user } = useSession();
  const [entries, setEntries] = useState<QueueEntry[] | null>(null);

  const reload = useCallback(() => {
    api
      .get<QueueEntry[]>('/queue')
      .then(({ data }) => setEntries(Array.isArray(data) ? data : []))
      .catch(() => {
        // Polls fail silently and keep the last list.
      });
  }, []);

  useEffect(() => {
    reload();
    const timer = setInterval(reload, POLL_MS);
    return () => clearInterval(timer);
  }, [reload]);

  // The event carries the whole clinic's queue; a doctor's list keeps their own and the
  // unassigned entries, as GET /queue does.
  useRealtimeEvent('queueUpdated', (payload: unknown) => {
    if (!Array.isArray(payload)) return reload();
    const all = payload as QueueEntry[];
    setEntries(user?.role === 'doctor' ? all.filter((e) => !e.doctorId || e.doctorId === user.id) : all);
  });

  const groups = groupQueue(entries ?? []);
  const rows = [...groups.current, ...groups.waiting, ...groups.completed].map(normalizeQueueEntry);

  return (
    <section className="mx-auto max-w-3xl space-y-5">
      <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Today&apos;s Queue</h1>
      <div className="rounded-xl border bg-card shadow-sm">
        {entries === null ? (
          <p className="p-6 text-sm text-muted-foreground">Loading...</p>
        ) : rows.length === 0 ? (
          <p className="p-6 text-sm text-muted-foreground">No patients in the queue yet.</p>
        ) : (
          <ul aria-label="Queue" className="divide-y">
            {rows.map((e) => (
              <li key={e.id} className="flex items-center gap-3 px-4 py-3">
                <span className="w-12 font-heading text-lg font-bold text-primary">{tokenShort(e.tokenNumber)}</span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate font-medium text-foreground">{e.patient.name}</span>
                  {e.patient.symptoms && <span className="block truncate text-sm text-muted-foreground">{e.patient.symptoms}</span>}
                </span>
                <QueueSourceBadge source={e.source} />
                <span className="w-24 text-right text-xs font-semibold uppercase tracking-wide text-muted-foreground">{e.status}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}
