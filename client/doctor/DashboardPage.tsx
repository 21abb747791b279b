import { LoaderCircle, PhoneCall, UserPlus } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { api } from '../core/apiClient';
import { ClinicChat } from '../core/ClinicChat';
import { notices } from '../core/notices';
import { useRealtimeEvent } from '../core/RealtimeProvider';
import { useSession } from '../core/session';
import { groupQueue, keepComplaints, openPrescription, servedBy, type Consultation, type QueueEntry } from '../records';
import { pageSpeechTokens } from '../records/voice/pageSpeechTokens';
import { PresenceBar, type PresenceEntry } from './dashboard/PresenceBar';
import { CompletedList, CurrentPatientCard, StatsRow, WaitingList } from './dashboard/QueueCards';
import { QuickSearch } from './dashboard/QuickSearch';
import { WalkInDialog } from './dashboard/WalkInDialog';
import { useIdleSignal } from '../core/idleSignal';
import { QUEUE_POLL_MS, createQueueReader, type QueueReader } from './dashboard/queueReader';

export const PRESENCE_POLL_MS = 15_000;


function presenceList(data: unknown): PresenceEntry[] {
  const list = Array.isArray(data) ? data : [];
  return list.filter((p): p is PresenceEntry => !!p && typeof p === 'object' && typeof (p as PresenceEntry).role === 'string');
}

/**
 * The part of the clinic's whole queue (the "queueUpdated" payload) that this user's GET /queue
 * answers: for a doctor, the entries they serve; everything for anyone else.
 */
export function ownQueue(entries: QueueEntry[], user: { id: string; role: string } | null): QueueEntry[] {
  if (user?.role !== 'doctor') return entries;
  return entries.filter((e) => servedBy(e, user.id));
}

export default function DashboardPage() {
  const navigate = useNavigate();
  const { user } = useSession();
  // When the last pushed queue was shown: a read that started earlier cannot be newer.
  const pushedAt = useRef(Number.NEGATIVE_INFINITY);
  // At a program start the queue may already be in: the first render shows it.
  const [startQueue] = useState(() => api.takePrimed<QueueEntry[]>('/queue')?.data);
  const [queue, setQueue] = useState<QueueEntry[]>(() => (Array.isArray(startQueue) ? startQueue : []));
  const [loading, setLoading] = useState(!Array.isArray(startQueue));
  const [registrationClosed, setRegistrationClosed] = useState(false);
  const [togglingRegistration, setTogglingRegistration] = useState(false);
  const [presence, setPresence] = useState<PresenceEntry[]>([]);
  const [calling, setCalling] = useState(false);
  const [pendingRemoval, setPendingRemoval] = useState<string | null>(null);
  const [walkInOpen, setWalkInOpen] = useState(false);
  const [completedExpanded, setCompletedExpanded] = useState(false);
  const [loadingPrescription, setLoadingPrescription] = useState<string | null>(null);
  const latestConsultation = useRef(new Map<string, Consultation>());
  const completedRef = useRef<HTMLElement>(null);
  const mounted = useRef(true);

  const readerRef = useRef<QueueReader | null>(null);
  const readQueue = useCallback((afterAction = false) => readerRef.current?.request(afterAction), []);

  useEffect(() => {
    mounted.current = true;
    const reader = createQueueReader(async () => {
      const started = performance.now();
      try {
        const { data } = await api.get<QueueEntry[]>('/queue');
        if (mounted.current && Array.isArray(data) && pushedAt.current < started) setQueue(data);
      } finally {
        if (mounted.current) setLoading(false);
      }
    });
    readerRef.current = reader;
    readQueue();
    const queueTimer = setInterval(() => readQueue(), QUEUE_POLL_MS);

    const readPresence = () =>
      api
        .get('/clinic/presence')
        .then(({ data }) => mounted.current && setPresence(presenceList(data)))
        .catch(() => undefined);
    const heartbeat = () => api.post('/clinic/heartbeat').catch(() => undefined);
    void readPresence();
    void heartbeat();
    const presenceTimer = setInterval(() => void readPresence(), PRESENCE_POLL_MS);
    const heartbeatTimer = setInterval(() => void heartbeat(), PRESENCE_POLL_MS);

    api
      .get<{ closed?: boolean }>('/clinic/registration-status')
      .then(({ data }) => mounted.current && setRegistrationClosed(!!data?.closed))
      .catch(() => undefined);
    // The front desk speaks the calls; fetching the speech token here, while the doctor settles
    // in, spares the first call the wait.
    pageSpeechTokens().prefetch();

    return () => {
      mounted.current = false;
      reader.cancel();
      readerRef.current = null;
      clearInterval(queueTimer);
      clearInterval(presenceTimer);
      clearInterval(heartbeatTimer);
    };
  }, [readQueue]);

  // The event carries the clinic's whole queue without the complaints: shown at once with the
  // complaints already read, then confirmed by a read when the read rule allows one. A new entry's
  // complaint is not lost to that rule: its read follows as soon as the rule allows.
  const shownQueue = useRef(queue);
  useEffect(() => {
    shownQueue.current = queue;
  }, [queue]);
  useRealtimeEvent('queueUpdated', (payload) => {
    let unread = false;
    if (Array.isArray(payload)) {
      pushedAt.current = performance.now();
      const pushed = ownQueue(payload as QueueEntry[], user);
      unread = pushed.some((e) => !shownQueue.current.some((s) => s.id === e.id));
      setQueue((shown) => keepComplaints(pushed, shown));
    }
    readQueue(unread);
  });

  const { current: currentList, waiting, completed } = groupQueue(queue);
  const current = currentList[0];
  useIdleSignal(!loading && !current && waiting.length === 0);

  const toggleRegistration = async () => {
    if (togglingRegistration) return;
    setTogglingRegistration(true);
    try {
      const { data } = await api.post<{ closed: boolean }>('/clinic/registration-status', { closed: !registrationClosed });
      const closed = !!data?.closed;
      setRegistrationClosed(closed);
      notices.success(closed ? "Registration closed — patients will see you're unavailable" : 'Registration open — accepting new patients');
    } catch {
      notices.error('Failed to update registration status');
    } finally {
      setTogglingRegistration(false);
    }
  };

  const callNext = async () => {
    if (calling || waiting.length === 0) return;
    setCalling(true);
    try {
      await api.post('/queue/next');
    } catch {
      // The fresh queue below shows what really happened.
    }
    readQueue(true);
    // The button stays busy until the new queue is shown, so a second press cannot call on
    // the strength of the old list.
    await readerRef.current?.settled();
    if (mounted.current) setCalling(false);
  };

  const skip = async (id: string) => {
    await api.post('/queue/skip', { queueId: id }).catch(() => undefined);
    readQueue(true);
  };

  const remove = async (id: string) => {
    try {
      await api.post('/queue/remove', { queueId: id });
      setPendingRemoval(null);
    } catch {
      // The confirmation stays so the doctor can try again.
    }
    readQueue(true);
  };

  const toConsultation = (patientId: string) => void navigate(`/doctor/consultation/${encodeURIComponent(patientId)}`);
  const toHistory = (patientId: string) => void navigate(`/doctor/history/${encodeURIComponent(patientId)}`);

  const showCompleted = () => {
    setCompletedExpanded(true);
    setTimeout(() => completedRef.current?.scrollIntoView({ behavior: 'smooth', block: 'start' }), 100);
  };

  const showPrescription = async (patientId: string) => {
    if (loadingPrescription) return;
    setLoadingPrescription(patientId);
    try {
      const outcome = await openPrescription(async () => {
        let consultation = latestConsultation.current.get(patientId);
        if (!consultation) {
          const { data } = await api.get<Consultation[]>(`/consultations/${encodeURIComponent(patientId)}`);
          consultation = Array.isArray(data) ? data[0] : undefined;
          if (consultation) latestConsultation.current.set(patientId, consultation);
        }
        if (!consultation) return null;
        const { data: pdf } = await api.get<Blob>(`/consultations/${encodeURIComponent(consultation.id)}/pdf`, { responseType: 'blob' });
        return { consultationId: consultation.id, pdf };
      });
      if (outcome === 'missing') notices.error('No consultation found for this patient');
    } catch {
      notices.error('Failed to load prescription PDF');
    } finally {
      if (mounted.current) setLoadingPrescription(null);
    }
  };

  const removal = {
    pendingRemoval,
    onAskRemove: setPendingRemoval,
    onConfirmRemove: (id: string) => void remove(id),
    onCancelRemove: () => setPendingRemoval(null),
  };

  const callLabel = calling ? 'Calling...' : 'Call Next Patient';
  const registrationLabel = registrationClosed ? 'Registration Closed' : 'Open for Patients';

  return (
    <section className="mx-auto max-w-6xl space-y-5">
      <header className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Doctor Dashboard</h1>
        <div className="flex flex-wrap items-center gap-2">
          <button
            type="button"
            onClick={() => void toggleRegistration()}
            disabled={togglingRegistration}
            aria-label={registrationLabel}
            aria-pressed={registrationClosed}
            className={`inline-flex h-10 items-center gap-2 rounded-lg px-3.5 text-sm font-semibold transition disabled:opacity-60 ${
              registrationClosed
                ? 'bg-destructive text-destructive-foreground hover:bg-destructive/90'
                : 'border border-success/50 bg-white text-success hover:bg-success-light'
            }`}
          >
            <span className={`h-2 w-2 rounded-full ${registrationClosed ? 'bg-white' : 'bg-success'}`} aria-hidden="true" />
            <span className="hidden md:inline">{registrationLabel}</span>
            <span className="md:hidden">{registrationClosed ? 'Closed' : 'Open'}</span>
          </button>
          <button
            type="button"
            data-tour="walk-in-btn"
            onClick={() => setWalkInOpen(true)}
            aria-label="Walk-in Patient"
            className="inline-flex h-10 items-center gap-2 rounded-lg border bg-white px-3.5 text-sm font-semibold text-foreground hover:bg-muted"
          >
            <UserPlus className="h-4 w-4" aria-hidden="true" />
            <span className="hidden md:inline">Walk-in Patient</span>
            <span className="md:hidden">Walk-in</span>
          </button>
          <button
            type="button"
            data-tour="call-next-btn"
            onClick={() => void callNext()}
            disabled={calling || waiting.length === 0}
            aria-label={callLabel}
            className="inline-flex h-10 items-center gap-2 rounded-lg bg-primary px-4 text-sm font-semibold text-primary-foreground shadow-sm shadow-primary/25 hover:bg-primary/90 disabled:cursor-not-allowed disabled:opacity-60"
          >
            {calling ? <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> : <PhoneCall className="h-4 w-4" aria-hidden="true" />}
            <span className="hidden md:inline">{callLabel}</span>
            <span className="md:hidden">{calling ? 'Calling...' : 'Call Next'}</span>
          </button>
        </div>
      </header>

      <div className="flex flex-col gap-3 lg:flex-row lg:items-center lg:justify-between">
        <PresenceBar presence={presence} />
        <div className="w-full lg:max-w-sm">
          <QuickSearch onOpenHistory={toHistory} onConsult={toConsultation} />
        </div>
      </div>

      {loading ? (
        <div className="space-y-4" aria-busy="true" aria-label="Loading queue">
          <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
            {[0, 1, 2, 3].map((i) => (
              <div key={i} className="h-20 animate-pulse rounded-xl bg-muted" />
            ))}
          </div>
          <div className="h-48 animate-pulse rounded-xl bg-muted" />
        </div>
      ) : (
        <>
          <StatsRow
            current={current ? 1 : 0}
            waiting={waiting.length}
            total={queue.length}
            completed={completed.length}
            onCompleted={showCompleted}
          />
          {current && (
            <CurrentPatientCard entry={current} onConsult={toConsultation} onHistory={toHistory} onNotHere={(id) => void skip(id)} {...removal} />
          )}
          <WaitingList entries={waiting} onHistory={toHistory} {...removal} />
          {completed.length > 0 && (
            <CompletedList
              entries={completed}
              expanded={completedExpanded}
              onToggle={() => setCompletedExpanded((e) => !e)}
              loadingPatient={loadingPrescription}
              onPrescription={(id) => void showPrescription(id)}
              onHistory={toHistory}
              listRef={completedRef}
            />
          )}
        </>
      )}

      <WalkInDialog open={walkInOpen} onClose={() => setWalkInOpen(false)} onRegistered={toConsultation} />
      <ClinicChat otherSide="staff" />
    </section>
  );
}
