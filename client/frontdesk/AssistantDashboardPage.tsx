import { useEffect, useState, type ReactNode } from 'react';
import { api } from '../core/apiClient';
import { useRealtimeEvent } from '../core/RealtimeProvider';
import { groupQueue, queuePatientName, type AnnounceRequest, type QueueEntry } from '../records';
import { AssistantCalls } from './assistantCalls';
import { BOARD_QUEUE_POLL_MS, QueueFreshness, clockTime } from './queueBoard';
import { staffAnnouncer } from './staffAnnouncer';
import { Card, StatTile } from '../core/ui';

/** What the board needs of `VoiceAnnouncer`; it speaks whatever the mute switch says. */
export interface AssistantSpeaker {
  prepare(): void;
  announce(request: AnnounceRequest): Promise<void> | void;
}

const statusTone: Record<string, string> = {
  WAITING: 'bg-yellow-100 text-yellow-800',
  CURRENT: 'bg-emerald-100 text-emerald-800',
  COMPLETED: 'bg-slate-100 text-slate-600',
};

const defaultTime = new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' });

function PatientCard({ title, entry, empty }: { title: string; entry?: QueueEntry; empty: ReactNode }) {
  return (
    <Card title={title}>
      {entry ? (
        <div className="flex items-center gap-4">
          <span className="font-heading text-4xl font-bold text-primary">#{entry.tokenNumber}</span>
          <span className="min-w-0">
            <span className="block truncate text-lg font-semibold text-foreground">{queuePatientName(entry)}</span>
            <span className="block text-sm text-muted-foreground">
              {entry.patient?.age ?? ''} yrs, {entry.patient?.gender ?? ''}
            </span>
          </span>
        </div>
      ) : (
        <p className="text-sm text-muted-foreground">{empty}</p>
      )}
    </Card>
  );
}

export default function AssistantDashboardPage({ speaker }: { speaker?: AssistantSpeaker }) {
  const [queue, setQueue] = useState<QueueEntry[]>([]);
  const [calls] = useState(() => {
    const voice = speaker ?? staffAnnouncer();
    const settings = { language: 'mr', voiceGender: 'female' };
    return { voice, settings, watcher: new AssistantCalls((r) => voice.announce(r), () => settings), freshness: new QueueFreshness() };
  });

  useEffect(() => {
    let alive = true;
    calls.voice.prepare();
    const take = (entries: unknown) => {
      if (!alive || !Array.isArray(entries)) return;
      calls.watcher.onQueue(entries as QueueEntry[]);
      setQueue(entries as QueueEntry[]);
    };
    const loadQueue = () => {
      const stillNews = calls.freshness.pollStarted();
      return api.get<QueueEntry[]>('/queue').then(
        ({ data }) => stillNews() && take(data),
        () => undefined,
      );
    };
    void api
      .get<{ announcementLanguage?: string | null; voiceGender?: string | null }>('/clinic/profile')
      .then(
        ({ data }) => {
          if (data?.announcementLanguage) calls.settings.language = data.announcementLanguage;
          if (data?.voiceGender) calls.settings.voiceGender = data.voiceGender;
        },
        () => undefined,
      )
      .then(loadQueue);
    const timer = setInterval(() => void loadQueue(), BOARD_QUEUE_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
      calls.watcher.stop();
    };
  }, [calls]);

  useRealtimeEvent('queueUpdated', (payload) => {
    if (!Array.isArray(payload)) return;
    calls.freshness.pushed();
    calls.watcher.onQueue(payload as QueueEntry[]);
    setQueue(payload as QueueEntry[]);
  });

  const { waiting, current, completed } = groupQueue(queue);

  return (
    <section className="mx-auto max-w-6xl space-y-4">
      <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Assistant Dashboard</h1>
      <div className="grid grid-cols-3 gap-3">
        <StatTile label="Waiting" value={waiting.length} />
        <StatTile label="Current" value={current.length > 0 ? 1 : 0} />
        <StatTile label="Completed" value={completed.length} />
      </div>
      <div className="grid gap-4 md:grid-cols-2">
        <PatientCard title="Current Patient" entry={current[0]} empty="No patient currently" />
        <PatientCard title="Next Patient" entry={waiting[0]} empty="No patients waiting" />
      </div>
      <Card title="Today's Queue">
        {queue.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">No patients in queue today</p>
        ) : (
          <table className="w-full text-left text-sm">
            <thead className="text-xs uppercase text-muted-foreground">
              <tr>
                <th className="py-2">Token</th>
                <th className="py-2">Patient Name</th>
                <th className="py-2">Status</th>
                <th className="py-2">Time</th>
              </tr>
            </thead>
            <tbody className="divide-y">
              {queue.map((entry) => (
                <tr key={entry.id} className={entry.status === 'CURRENT' ? 'bg-emerald-50' : undefined}>
                  <td className="py-2 font-semibold">#{entry.tokenNumber}</td>
                  <td className="py-2">{queuePatientName(entry)}</td>
                  <td className="py-2">
                    <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${statusTone[entry.status] ?? 'bg-muted'}`}>{entry.status}</span>
                  </td>
                  <td className="py-2 text-muted-foreground">{clockTime(entry.createdAt, defaultTime)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Card>
    </section>
  );
}
