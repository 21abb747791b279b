import { Suspense, lazy, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useParams, useSearchParams } from 'react-router';
import { ListOrdered, LoaderCircle, LogOut, RefreshCw, UserPlus } from 'lucide-react';
import { errorText } from '../core/apiClient';
import { primaryButtonClass } from '../core/ui';
import { formatDoctor } from '../records/format';
import type { QueueEntry } from '../records/types';
import { DoctorFace } from './DoctorFace';
import { KioskClient, endsKioskSession } from './kioskClient';
import { KioskLogin } from './KioskLogin';
import { KioskQr } from './KioskQr';
import { NO_SYMPTOM_SETTINGS, type AnnouncementSettings, type DoctorPrefsUpdate, type KioskClinic, type KioskDoctor, type KioskDoctorPreferences, type KioskQueueEntry, type KioskRegistrationReply, type SymptomSettings, type WaitEstimate } from './kioskTypes';
import { TOKEN_EXPIRES_KEY, TOKEN_KEY, TOKEN_LIFETIME_MS, openingToken, shownQueue, withPatient } from './kioskRules';
import { QueueView, SideQueue, SuccessView } from './QueuePanels';
import { RegisterView } from './RegisterView';
import { useWakeLock } from './useWakeLock';

const KioskLive = lazy(() => import('./KioskLive'));
// A phone on mobile data gets the system's own fonts: the web fonts would weigh more than the page.
const PHONE_FONTS = '[font-family:ui-sans-serif,system-ui,sans-serif] [--font-heading:ui-sans-serif,system-ui,sans-serif]';
const RETURN_AFTER_MS = 10_000;
type View = 'register' | 'success' | 'queue';

function symptomSettingsOf(p: KioskDoctorPreferences): SymptomSettings {
  return { symptomInputMode: p.symptomInputMode ?? null, symptomChecklist: p.symptomChecklist ?? null, customSymptoms: p.customSymptoms ?? null };
}

const readOpeningToken = () => openingToken(window.sessionStorage, Date.now());

function storeToken(value: string) {
  window.sessionStorage.setItem(TOKEN_KEY, value);
  window.sessionStorage.setItem(TOKEN_EXPIRES_KEY, String(Date.now() + TOKEN_LIFETIME_MS));
}

function KioskClock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(new Date()), 1000);
    return () => window.clearInterval(timer);
  }, []);
  return (
    <div className="text-right">
      <p className="font-heading text-xl font-bold tabular-nums text-foreground">{now.toLocaleTimeString('en-IN', { hour: '2-digit', minute: '2-digit', hour12: true })}</p>
      <p className="text-xs text-muted-foreground">{now.toLocaleDateString('en-IN', { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' })}</p>
    </div>
  );
}

export default function KioskPage() {
  const orgId = useParams().orgId ?? '';
  const [params] = useSearchParams();
  const qr = params.get('ref') === 'qr';
  const doctorParam = params.get('doctor');

  const [token, setToken] = useState<string | null>(readOpeningToken);
  const signOut = useCallback(() => {
    window.sessionStorage.removeItem(TOKEN_KEY);
    window.sessionStorage.removeItem(TOKEN_EXPIRES_KEY);
    setToken(null);
  }, []);
  const signIn = (value: string) => {
    storeToken(value);
    setPageError('');
    setToken(value);
  };
  const client = useMemo(() => new KioskClient({ token, qr, onSignedOut: signOut }), [token, qr, signOut]);

  const [clinic, setClinic] = useState<KioskClinic | null>(null);
  const [loadError, setLoadError] = useState('');
  const [doctors, setDoctors] = useState<KioskDoctor[]>([]);
  const [queue, setQueue] = useState<KioskQueueEntry[]>([]);
  const [estimate, setEstimate] = useState<WaitEstimate | null>(null);
  const [chosenDoctorId, setChosenDoctorId] = useState<string | null>(null);
  const [symptoms, setSymptoms] = useState<SymptomSettings>(NO_SYMPTOM_SETTINGS);
  const [view, setView] = useState<View>('register');
  const [reply, setReply] = useState<KioskRegistrationReply | null>(null);
  const [pageError, setPageError] = useState('');
  const [formKey, setFormKey] = useState(0);
  const announcement = useRef<AnnouncementSettings>({});
  const clinicLoaded = useRef(false);
  const queueRunning = useRef(false);
  useWakeLock(true);

  const fixedDoctorId = doctorParam && doctors.some((d) => d.id === doctorParam) ? doctorParam : null;
  const presetDoctorId = fixedDoctorId ?? (doctors.length === 1 ? doctors[0].id : null);
  const chooseDoctor = doctors.length > 1 && !doctorParam;
  const selectedDoctorId = chooseDoctor ? chosenDoctorId : presetDoctorId;
  const selectedDoctor = doctors.find((d) => d.id === selectedDoctorId) ?? null;
  const base = `/kiosk/${encodeURIComponent(orgId)}`;
  const active = qr || !!token;

  const reloadClinic = useCallback(
    () =>
      client.get<KioskClinic>(base).then(
        (loaded) => {
          clinicLoaded.current = true;
          setClinic(loaded);
        },
        (err: unknown) => {
          // Once the clinic has shown, a failed reload keeps it; a kiosk signed out goes to its login.
          if (!clinicLoaded.current && (qr || !endsKioskSession(err))) setLoadError(errorText(err, 'Unable to connect to clinic. Please check the URL and try again.'));
        },
      ),
    [client, base, qr, setClinic, setLoadError],
  );

  const reloadQueue = useCallback(async () => {
    if (queueRunning.current) return;
    queueRunning.current = true;
    try {
      const [entries, wait] = await Promise.allSettled([client.get<QueueEntry[]>(`${base}/queue`), client.get<WaitEstimate>(`${base}/estimated-wait`)]);
      if (entries.status === 'fulfilled' && Array.isArray(entries.value)) setQueue(entries.value.map(withPatient));
      if (wait.status === 'fulfilled') setEstimate(wait.value);
    } finally {
      queueRunning.current = false;
    }
  }, [client, base]);

  useEffect(() => {
    if (!active) return;
    void reloadClinic();
    client.get<KioskDoctor[]>(`${base}/doctors`).then((list) => Array.isArray(list) && setDoctors(list), () => undefined);
    void reloadQueue();
  }, [active, client, base, reloadClinic, reloadQueue]);

  // The fixed or only doctor's preferences set the symptom input and the remembered call wording.
  useEffect(() => {
    if (!active || !presetDoctorId) return;
    let live = true;
    client.get<KioskDoctorPreferences>(`${base}/doctor/${encodeURIComponent(presetDoctorId)}/preferences`).then((p) => {
      if (!live) return;
      setSymptoms(symptomSettingsOf(p));
      const a = announcement.current;
      if (p.announcementLanguage) a.language = p.announcementLanguage;
      if (p.voiceGender) a.voiceGender = p.voiceGender;
      if (p.announcementTemplate !== undefined) a.announcementTemplate = p.announcementTemplate;
      if (p.nextPatientTemplate !== undefined) a.nextPatientTemplate = p.nextPatientTemplate;
    }, () => undefined);
    return () => {
      live = false;
    };
  }, [active, client, base, presetDoctorId, doctors]);

  const chooseTile = (doctor: KioskDoctor) => {
    setChosenDoctorId(doctor.id);
    client.get<KioskDoctorPreferences>(`${base}/doctor/${encodeURIComponent(doctor.id)}/preferences`).then((p) => setSymptoms(symptomSettingsOf(p)), () => undefined);
  };

  const reset = useCallback(() => {
    setReply(null);
    setPageError('');
    setFormKey((k) => k + 1);
    setView('register');
    if (chooseDoctor) {
      setChosenDoctorId(null);
      setSymptoms(NO_SYMPTOM_SETTINGS);
    }
  }, [chooseDoctor, setReply, setPageError, setView, setChosenDoctorId, setSymptoms]);

  useEffect(() => {
    if (view !== 'success') return;
    const timer = window.setTimeout(reset, RETURN_AFTER_MS);
    return () => window.clearTimeout(timer);
  }, [view, reset]);

  const replaceQueue = useCallback((entries: QueueEntry[]) => setQueue(entries.map(withPatient)), [setQueue]);
  const mergeClinic = useCallback((patch: Partial<KioskClinic>) => setClinic((c) => (c ? { ...c, ...patch } : c)), [setClinic]);
  const setRegistrationClosed = useCallback((doctorId: string, closed: boolean) => setDoctors((list) => list.map((d) => (d.id === doctorId ? { ...d, registrationClosed: closed } : d))), [setDoctors]);
  const applyDoctorPrefs = useCallback(
    (u: DoctorPrefsUpdate) => {
      if (fixedDoctorId && u.doctorId !== fixedDoctorId) return;
      const a = announcement.current;
      if (u.announcementLanguage !== undefined) a.language = u.announcementLanguage;
      if (u.voiceGender !== undefined) a.voiceGender = u.voiceGender;
      if (u.announcementTemplate !== undefined) a.announcementTemplate = u.announcementTemplate;
      if (u.nextPatientTemplate !== undefined) a.nextPatientTemplate = u.nextPatientTemplate;
      const shown: Partial<KioskDoctor> = {};
      for (const key of ['name', 'degree', 'specialization', 'qualification', 'profilePhotoUrl'] as const) if (u[key] !== undefined) (shown as Record<string, unknown>)[key] = u[key];
      if (Object.keys(shown).length) setDoctors((list) => list.map((d) => (d.id === u.doctorId ? { ...d, ...shown } : d)));
      if (u.symptomInputMode !== undefined || u.symptomChecklist !== undefined || u.customSymptoms !== undefined)
        setSymptoms((s) => ({
          symptomInputMode: u.symptomInputMode !== undefined ? u.symptomInputMode : s.symptomInputMode,
          symptomChecklist: u.symptomChecklist !== undefined ? u.symptomChecklist : s.symptomChecklist,
          customSymptoms: u.customSymptoms !== undefined ? u.customSymptoms : s.customSymptoms,
        }));
      const clinicPatch: Partial<KioskClinic> = {};
      if (u.announcementLanguage) clinicPatch.announcementLanguage = u.announcementLanguage;
      if (u.voiceGender) clinicPatch.voiceGender = u.voiceGender;
      if (Object.keys(clinicPatch).length) mergeClinic(clinicPatch);
    },
    [fixedDoctorId, mergeClinic, setDoctors, setSymptoms],
  );

  const onRegistered = useCallback((r: KioskRegistrationReply) => {
    setReply(r);
    setView('success');
    void reloadQueue();
  }, [reloadQueue, setReply, setView]);

  if (!active) return <KioskLogin onToken={signIn} />;
  if (!clinic) {
    return (
      <main className={`flex min-h-dvh items-center justify-center bg-muted/60 p-4 ${qr ? PHONE_FONTS : ''}`}>
        {loadError ? (
          <div role="alert" className="w-full max-w-md space-y-4 rounded-2xl border bg-card p-6 text-center shadow-lg">
            <p className="text-foreground">{loadError}</p>
            <button type="button" className={primaryButtonClass} onClick={() => window.location.reload()}>
              <RefreshCw className="h-4 w-4" aria-hidden="true" /> Try Again
            </button>
          </div>
        ) : (
          <LoaderCircle className="h-8 w-8 animate-spin text-primary" aria-label="Loading" />
        )}
      </main>
    );
  }

  const shown = shownQueue(queue, selectedDoctorId);
  const inQueue = shown.waiting.length + (shown.current ? 1 : 0);
  const headerTab = (on: boolean) => `inline-flex h-10 items-center gap-1.5 rounded-lg px-3 text-sm font-medium transition ${on ? 'bg-primary text-primary-foreground' : 'bg-white text-foreground hover:bg-secondary border'}`;

  return (
    <main className={`min-h-dvh bg-muted/60 ${qr ? PHONE_FONTS : ''}`}>
      {!qr && token && clinic.kioskClinicId && (
        <Suspense fallback={null}>
          <KioskLive orgId={orgId} token={token} client={client} clinic={clinic} doctors={doctors} queue={queue} fixedDoctorId={fixedDoctorId} selectedDoctorId={selectedDoctorId}
            announcement={announcement} reloadQueue={reloadQueue} replaceQueue={replaceQueue} reloadClinic={reloadClinic} mergeClinic={mergeClinic} applyDoctorPrefs={applyDoctorPrefs} setRegistrationClosed={setRegistrationClosed} />
        </Suspense>
      )}
      <header className="border-b bg-card shadow-sm">
        <div className="mx-auto flex max-w-6xl flex-wrap items-center gap-x-4 gap-y-3 px-4 py-3">
          {selectedDoctor ? (
            <div className="flex w-full min-w-0 items-center gap-3 lg:w-auto lg:flex-1">
              <DoctorFace doctor={selectedDoctor} size="lg" />
              <div className="min-w-0">
                <h1 className="truncate font-heading text-lg font-bold text-foreground sm:text-xl">{formatDoctor(selectedDoctor.name)}</h1>
                <p className="truncate text-sm text-muted-foreground">{[selectedDoctor.degree, selectedDoctor.specialization].filter(Boolean).join(' | ')}</p>
                <p className="truncate text-xs text-muted-foreground">{clinic.name}</p>
              </div>
            </div>
          ) : (
            <div className="w-full min-w-0 lg:w-auto lg:flex-1">
              <h1 className="truncate font-heading text-lg font-bold text-foreground sm:text-xl">{clinic.name}</h1>
              <p className="truncate text-sm text-muted-foreground">{[clinic.address, clinic.city].filter(Boolean).join(', ')}</p>
            </div>
          )}
          <dl className="flex gap-3 text-center">
            <div className="rounded-lg bg-primary/10 px-3 py-1">
              <dd className="font-heading text-lg font-bold text-primary">{inQueue}</dd>
              <dt className="text-xs text-muted-foreground">In Queue</dt>
            </div>
            <div className="rounded-lg bg-success-light px-3 py-1">
              <dd className="font-heading text-lg font-bold text-success">{shown.done}</dd>
              <dt className="text-xs text-muted-foreground">Done</dt>
            </div>
          </dl>
          <div className="ml-auto">
            <KioskClock />
          </div>
          {!qr && (
            <nav className="flex gap-2" aria-label="Kiosk">
              <button type="button" className={headerTab(view !== 'queue')} onClick={() => setView(reply ? 'success' : 'register')}>
                <UserPlus className="h-4 w-4" aria-hidden="true" /> Register
              </button>
              <button type="button" className={headerTab(view === 'queue')} onClick={() => setView('queue')}>
                <ListOrdered className="h-4 w-4" aria-hidden="true" /> Queue
              </button>
              <button type="button" title="Logout" aria-label="Logout" className="inline-flex h-10 w-10 items-center justify-center rounded-lg border bg-white text-muted-foreground hover:bg-secondary" onClick={signOut}>
                <LogOut className="h-4 w-4" aria-hidden="true" />
              </button>
            </nav>
          )}
        </div>
      </header>
      <div className="mx-auto max-w-6xl p-4">
        {view === 'queue' && !qr ? (
          <QueueView shown={shown} estimate={estimate} onRegister={reset} />
        ) : (
          <div className="grid gap-4 lg:grid-cols-[minmax(0,1fr)_300px]">
            <div className="min-w-0">
              {view === 'success' && reply ? (
                <SuccessView reply={reply} qr={qr} onQueue={() => setView('queue')} onAnother={reset} />
              ) : (
                <RegisterView key={formKey} orgId={orgId} client={client} qr={qr} doctors={doctors} chooseDoctor={chooseDoctor} selectedDoctor={selectedDoctor}
                  onSelectDoctor={chooseTile} symptoms={symptoms} pageError={pageError} setPageError={setPageError} onRegistered={onRegistered} />
              )}
            </div>
            <aside className="space-y-4">
              {!qr && (
                <div className="hidden lg:block">
                  <KioskQr href={window.location.href} />
                </div>
              )}
              <SideQueue shown={shown} estimate={estimate} />
            </aside>
          </div>
        )}
      </div>
    </main>
  );
}
