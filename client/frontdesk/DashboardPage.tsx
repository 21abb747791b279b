import { CheckCircle2, Clock, CreditCard, Stethoscope, Users, Volume2, VolumeX } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { api } from '../core/apiClient';
import { notices } from '../core/notices';
import { useRealtimeEvent } from '../core/RealtimeProvider';
import { groupQueue, queuePatientName, type QueueEntry } from '../records';
import {
  BOARD_QUEUE_POLL_MS,
  HEARTBEAT_MS,
  QueueFreshness,
  clockTime,
  patientCount,
  readWaitEstimate,
  throttledLoader,
  waitMinutes,
  waitingDetail,
  type WaitEstimate,
} from './queueBoard';
import { staffAnnouncer } from './staffAnnouncer';
import { Card } from '../core/ui';
import { ClinicChat } from '../core/ClinicChat';
import { unlockTonesOnFirstGesture } from '../core/tone';
import { AttendanceCard } from './AttendanceCard';
import { PaymentCollection } from './PaymentCollection';
import { TodaysRevenue } from './TodaysRevenue';
import { DueCount, paymentKey, type PendingPayment } from './payments';

/** What the mute switch needs of the announcer. */
export interface MuteSwitchTarget {
  isMuted(): boolean;
  toggleMute(): boolean;
}

export function MuteSwitch({ target }: { target: MuteSwitchTarget }) {
  const [muted, setMuted] = useState(() => target.isMuted());
  const toggle = () => {
    const now = target.toggleMute();
    setMuted(now);
    if (now) notices.info('Voice announcements muted on this device');
    else notices.success('Voice announcements enabled');
  };
  return (
    <button
      type="button"
      onClick={toggle}
      aria-pressed={muted}
      className={`inline-flex h-10 items-center gap-2 rounded-lg border px-3.5 text-sm font-semibold transition ${
        muted ? 'border-red-200 bg-red-50 text-red-700 hover:bg-red-100' : 'border-emerald-200 bg-emerald-50 text-emerald-700 hover:bg-emerald-100'
      }`}
    >
      {muted ? <VolumeX className="h-4 w-4" aria-hidden="true" /> : <Volume2 className="h-4 w-4" aria-hidden="true" />}
      {muted ? 'Announcements Muted' : 'Announcements On'}
    </button>
  );
}

// A text value (a token and a patient's name) gets a smaller type that wraps to two lines, so a
// quarter-width tile still shows the name instead of cutting it after a few letters.
function Tile({ label, value, sub, tone, icon }: { label: string; value: ReactNode; sub?: string; tone: string; icon: ReactNode }) {
  const text = typeof value === 'string' && value.length > 4;
  const valueClass = text ? 'line-clamp-2 break-words text-lg leading-snug' : 'truncate text-2xl leading-tight';
  return (
    <div className="flex items-center gap-3 rounded-xl border bg-card p-4 shadow-sm" role="group" aria-label={label}>
      <span className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-lg ${tone}`}>{icon}</span>
      <span className="min-w-0">
        <span className={`block font-bold text-foreground ${valueClass}`} title={text ? value : undefined}>
          {value}
        </span>
        <span className="block text-xs font-medium text-muted-foreground">{sub ?? label}</span>
      </span>
    </div>
  );
}

/** Where a panel that arrives with a later part of the front desk will sit. */
const countBadge = (n: number) => <span className="rounded-full bg-muted px-2.5 py-0.5 text-xs font-semibold text-muted-foreground">{patientCount(n)}</span>;

function WaitingList({ entries, estimate }: { entries: QueueEntry[]; estimate: WaitEstimate }) {
  return (
    <Card title=" Waiting Queue" icon={<Users className="h-5 w-5 text-primary" aria-hidden="true" />} aside={countBadge(entries.length)}>
      {entries.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground"> No patients waiting</p>
      ) : (
        <ul className="divide-y">
          {entries.map((entry, i) => (
            <li key={entry.id} className="flex items-center gap-3 py-2.5">
              <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-primary/10 text-sm font-bold text-primary">{entry.tokenNumber}</span>
              <span className="min-w-0 flex-1">
                <span className="block truncate font-medium text-foreground">{queuePatientName(entry)}</span>
                <span className="block truncate text-xs text-muted-foreground">{waitingDetail(entry)}</span>
              </span>
              <span className="shrink-0 text-sm font-medium text-muted-foreground">~{waitMinutes(entry, i, estimate)}m</span>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

function CompletedList({ entries }: { entries: QueueEntry[] }) {
  if (entries.length === 0) return null;
  return (
    <Card title=" Completed" icon={<CheckCircle2 className="h-5 w-5 text-emerald-600" aria-hidden="true" />} aside={countBadge(entries.length)}>
      <ul className="divide-y">
        {entries.map((entry) => (
          <li key={entry.id} className="flex items-center gap-3 py-2 text-sm">
            <span className="w-12 shrink-0 font-semibold text-muted-foreground">#{entry.tokenNumber}</span>
            <span className="min-w-0 flex-1 truncate text-foreground">{queuePatientName(entry)}</span>
            <span className="shrink-0 text-xs text-muted-foreground">{clockTime(entry.createdAt)}</span>
          </li>
        ))}
      </ul>
    </Card>
  );
}

function Placeholders() {
  return (
    <div aria-busy="true" aria-label="Loading queue" className="space-y-4">
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="h-[74px] animate-pulse rounded-xl bg-muted" />
        ))}
      </div>
      <div className="h-64 animate-pulse rounded-xl bg-muted" />
    </div>
  );
}

interface RegistrationStatus {
  doctorId?: string;
  doctorName?: string;
  closed?: boolean;
}

export default function FrontDeskDashboardPage({ announcer }: { announcer?: MuteSwitchTarget }) {
  const [queue, setQueue] = useState<QueueEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [estimate, setEstimate] = useState<WaitEstimate>(() => readWaitEstimate(undefined));
  const [notAccepting, setNotAccepting] = useState<ReadonlyMap<string, string>>(new Map());
  const [muteTarget] = useState(() => announcer ?? staffAnnouncer());
  const [freshness] = useState(() => new QueueFreshness());
  const [dueCount] = useState(() => new DueCount());
  const [due, setDue] = useState(0);
  const [revenueRefresh, setRevenueRefresh] = useState(0);

  useEffect(() => {
    unlockTonesOnFirstGesture();
    let alive = true;
    // The due count reads the pending list once; after that only events move it.
    api.get('/consultations/payments/pending').then(
      ({ data }) => {
        if (!alive) return;
        dueCount.started(data);
        setDue(dueCount.value);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [dueCount]);

  useRealtimeEvent('paymentRequested', (payload) => {
    dueCount.requested(paymentKey((payload ?? {}) as PendingPayment));
    setDue(dueCount.value);
  });
  useRealtimeEvent('paymentUpdated', (payload) => {
    const key = (payload as { consultationId?: string } | null)?.consultationId;
    if (key) dueCount.updated(key);
    setDue(dueCount.value);
    setRevenueRefresh((n) => n + 1);
  });
  const onCollected = useCallback(
    (key: string) => {
      dueCount.updated(key);
      setDue(dueCount.value);
      setRevenueRefresh((n) => n + 1);
    },
    [dueCount],
  );

  useEffect(() => {
    let alive = true;
    const loadQueue = throttledLoader(async () => {
      try {
        const stillNews = freshness.pollStarted();
        const { data } = await api.get<QueueEntry[]>('/queue');
        if (alive && stillNews() && Array.isArray(data)) setQueue(data);
      } catch {
        // The board keeps the last list it had.
      } finally {
        if (alive) setLoaded(true);
      }
    });
    void loadQueue();
    api.get('/queue/estimated-wait').then(
      ({ data }) => alive && setEstimate(readWaitEstimate(data)),
      () => undefined,
    );
    const heartbeat = () => void api.post('/clinic/heartbeat').catch(() => undefined);
    heartbeat();
    const queueTimer = setInterval(() => void loadQueue(), BOARD_QUEUE_POLL_MS);
    const heartbeatTimer = setInterval(heartbeat, HEARTBEAT_MS);
    return () => {
      alive = false;
      clearInterval(queueTimer);
      clearInterval(heartbeatTimer);
    };
  }, [freshness]);

  useRealtimeEvent('queueUpdated', (payload) => {
    if (!Array.isArray(payload)) return;
    freshness.pushed();
    setQueue(payload as QueueEntry[]);
  });

  const onRegistrationStatus = useCallback((payload: unknown) => {
    const status = (payload ?? {}) as RegistrationStatus;
    if (!status.doctorId) return;
    const name = status.doctorName ?? '';
    setNotAccepting((map) => {
      const next = new Map(map);
      if (status.closed) next.set(status.doctorId!, name);
      else next.delete(status.doctorId!);
      return next;
    });
    if (status.closed) notices.warning(`${name} is no longer accepting patients`);
    else notices.success(`${name} is now accepting patients`);
  }, []);
  useRealtimeEvent('registrationStatusChanged', onRegistrationStatus);

  const { waiting, current, completed } = groupQueue(queue);
  const consulting = current[0];

  return (
    <section className="mx-auto max-w-7xl space-y-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Front Desk</h1>
        <MuteSwitch target={muteTarget} />
      </div>

      <AttendanceCard />

      {notAccepting.size > 0 && (
        <div role="status" className="rounded-lg border border-amber-200 bg-amber-50 px-4 py-2.5 text-sm font-medium text-amber-800">
          Not accepting: {[...notAccepting.values()].join(', ')}
        </div>
      )}

      {!loaded ? (
        <Placeholders />
      ) : (
        <>
          <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
            <Tile
              label="Waiting"
              value={<span className={waiting.length > 0 ? 'text-amber-600' : undefined}>{waiting.length}</span>}
              tone="bg-amber-100 text-amber-700"
              icon={<Clock className="h-5 w-5" aria-hidden="true" />}
            />
            <Tile
              label="Consultation"
              value={consulting ? `#${consulting.tokenNumber} ${queuePatientName(consulting)}` : '0'}
              sub={consulting ? 'Consulting now' : 'Consulting'}
              tone="bg-emerald-100 text-emerald-700"
              icon={<Stethoscope className="h-5 w-5" aria-hidden="true" />}
            />
            <Tile
              label="Payments Due"
              value={<span className={due > 0 ? 'text-amber-600' : undefined}>{due}</span>}
              tone="bg-sky-100 text-sky-700"
              icon={<CreditCard className="h-5 w-5" aria-hidden="true" />}
            />
            <Tile label="Done Today" value={completed.length} tone="bg-slate-100 text-slate-700" icon={<CheckCircle2 className="h-5 w-5" aria-hidden="true" />} />
          </div>

          <div className="grid gap-4 lg:grid-cols-5">
            <div className="space-y-4 lg:col-span-3">
              <WaitingList entries={waiting} estimate={estimate} />
              <PaymentCollection onCollected={onCollected} />
            </div>
            <div className="space-y-4 lg:col-span-2">
              <TodaysRevenue refresh={revenueRefresh} />
              <CompletedList entries={completed} />
            </div>
          </div>
        </>
      )}

      <ClinicChat otherSide="doctor" />
    </section>
  );
}
