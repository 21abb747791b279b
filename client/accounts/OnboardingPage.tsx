import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Navigate, useNavigate } from 'react-router';
import {
  ArrowLeft,
  ArrowRight,
  BrainCircuit,
  Check,
  CircleCheck,
  ClipboardList,
  Copy,
  ExternalLink,
  FileSearch,
  FileText,
  Info,
  LoaderCircle,
  Mail,
  Monitor,
  PartyPopper,
  Plus,
  ShieldCheck,
  Smartphone,
  Stethoscope,
  Tablet,
  Users,
  Volume2,
  X,
  QrCode,
} from 'lucide-react';
import { api, errorText } from '../core/apiClient';
import { clientStore } from '../core/clientStore';
import { useSession } from '../core/session';
import { RetryAlert, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { AuthBackground, BrandHeading } from './AuthFrame';
import { ErrorAlert } from './ui';
import {
  LANGUAGES,
  STEPS,
  TERMS_VERSION,
  VOICES,
  clinicBody,
  defaultProfile,
  firstWord,
  memberText,
  panelsFor,
  profileFrom,
  resumeStep,
  roleTitle,
  startRule,
  teamText,
  type ClinicProfile,
  type OnboardingStatus,
  type TeamMember,
  type TeamRole,
} from './onboarding';
import { TermsDialog, newWindowShowsAppPages } from './TermsDocument';

const COPIED_MS = 2000;

function StepIndicator({ step }: { step: number }) {
  return (
    <ol aria-label="Progress" className="flex flex-wrap items-center justify-center gap-1.5 sm:gap-2">
      {STEPS.map((label, i) => {
        const done = i < step;
        const current = i === step;
        const tone = done
          ? 'border-success/30 bg-success-light text-success'
          : current
            ? 'border-primary bg-primary/10 text-primary'
            : 'border-transparent bg-muted text-muted-foreground/70';
        return (
          <li key={label} className="flex items-center gap-1.5 sm:gap-2" aria-current={current ? 'step' : undefined}>
            {i > 0 && <ArrowRight className="h-3.5 w-3.5 text-muted-foreground/50" aria-hidden="true" />}
            <span className={`inline-flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs font-semibold ${tone}`}>
              {done ? <Check className="h-3.5 w-3.5" aria-hidden="true" /> : <span>{i + 1}</span>}
              <span className="hidden sm:inline">{label}</span>
              <span className="sr-only sm:hidden">{label}</span>
            </span>
          </li>
        );
      })}
    </ol>
  );
}

function StepHeading({ title, subtitle }: { title: string; subtitle: string }) {
  return (
    <div>
      <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{title}</h1>
      <p className="mt-1 text-sm text-muted-foreground">{subtitle}</p>
    </div>
  );
}

/**
 * A link to the terms: a new window in a browser; in the desktop program, whose second window
 * shows no app page, the terms in a dialog over the wizard.
 */
function TermsLink({ section, onOpen, children, className = '' }: { section?: number; onOpen: (section?: number) => void; children: ReactNode; className?: string }) {
  const href = section ? `/terms#section-${section}` : '/terms';
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className={`font-semibold text-primary underline-offset-2 hover:underline ${className}`}
      onClick={(e) => {
        if (newWindowShowsAppPages()) return;
        e.preventDefault();
        onOpen(section);
      }}
    >
      {children}
    </a>
  );
}

const SUMMARIES = [
  {
    title: 'AI Medical Disclaimer',
    icon: BrainCircuit,
    box: 'border-amber-200 bg-amber-50 text-amber-900',
    iconTone: 'text-amber-600',
    text: 'Machine-generated prescriptions, diagnosis hints and suggestions are advisory only. The prescribing doctor bears complete and sole responsibility for every prescription. Outputs may be wrong and must be independently verified. Dunmere is not liable for clinical outcomes of such content.',
  },
  {
    title: 'Patient Analysis Notes',
    icon: FileSearch,
    box: 'border-orange-200 bg-orange-50 text-orange-900',
    iconTone: 'text-orange-600',
    text: 'Symptom analysis and report interpretations are machine-generated drafts, not diagnoses. They must be validated by the doctor, who alone is responsible.',
  },
  {
    title: 'Platform & Billing',
    icon: ShieldCheck,
    box: 'border-slate-200 bg-slate-50 text-slate-800',
    iconTone: 'text-slate-500',
    text: 'Your data are stored securely in India and owned by your organisation. Patient data are never sold or shared.',
  },
];

function CheckRow({ id, checked, onChange, children }: { id: string; checked: boolean; onChange: (v: boolean) => void; children: ReactNode }) {
  return (
    <div className="flex items-start gap-3 rounded-lg border bg-white p-3">
      <input id={id} type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} className="mt-0.5 h-4 w-4 shrink-0 accent-primary" />
      <label htmlFor={id} className="text-sm leading-relaxed text-foreground">
        {children}
      </label>
    </div>
  );
}

function SelectField({ id, label, value, options, onChange }: { id: string; label: string; value: string; options: { value: string; label: string }[]; onChange: (v: string) => void }) {
  return (
    <div className="space-y-1.5">
      <label htmlFor={id} className="block text-sm font-medium text-foreground">
        {label}
      </label>
      <select id={id} value={value} onChange={(e) => onChange(e.target.value)} className={inputClass}>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </div>
  );
}

function TextField({ id, label, children }: { id: string; label: string; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <label htmlFor={id} className="block text-sm font-medium text-foreground">
        {label}
      </label>
      {children}
    </div>
  );
}

const roleTone = (role: TeamRole) => (role === 'doctor' ? 'border-emerald-200 bg-emerald-50' : 'border-purple-200 bg-purple-50');
const badgeTone = (role: TeamRole) => (role === 'doctor' ? 'bg-emerald-100 text-emerald-800' : 'bg-purple-100 text-purple-800');

interface InviteForm {
  name: string;
  email: string;
  error: string;
  creating: boolean;
}
const emptyInvite = (name = ''): InviteForm => ({ name, email: '', error: '', creating: false });

const PANELS: Record<TeamRole, { title: string; text: string; nameLabel: string; namePlaceholder: string; emailLabel: string; emailPlaceholder: string; button: string; fallback: string }> = {
  doctor: {
    title: 'Add a Doctor',
    text: 'See patients, manage queue, write prescriptions, use AI',
    nameLabel: "Doctor's Name",
    namePlaceholder: 'Dr. Priya Sharma',
    emailLabel: "Doctor's Email",
    emailPlaceholder: 'doctor@yourclinic.in',
    button: ' Create Doctor Account',
    fallback: 'Failed to create doctor account',
  },
  staff: {
    title: 'Add Front Desk Staff',
    text: 'Register patients, manage check-ins, handle the front desk',
    nameLabel: 'Staff Name',
    namePlaceholder: 'Sunita Pawar',
    emailLabel: 'Staff Email',
    emailPlaceholder: 'frontdesk@yourclinic.in',
    button: ' Create Staff Account',
    fallback: 'Failed to create staff account',
  },
};

function InvitePanel({
  role,
  open,
  onToggle,
  form,
  onChange,
  onCreate,
}: {
  role: TeamRole;
  open: boolean;
  onToggle: () => void;
  form: InviteForm;
  onChange: (f: InviteForm) => void;
  onCreate: () => void;
}) {
  const p = PANELS[role];
  const Icon = role === 'doctor' ? Stethoscope : Users;
  return (
    <section className="overflow-hidden rounded-xl border bg-white" aria-label={p.title}>
      <button type="button" onClick={onToggle} aria-expanded={open} className="flex w-full items-center gap-3 p-4 text-left hover:bg-secondary/60">
        <span className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-lg ${role === 'doctor' ? 'bg-emerald-100 text-emerald-700' : 'bg-purple-100 text-purple-700'}`}>
          <Icon className="h-5 w-5" aria-hidden="true" />
        </span>
        <span className="min-w-0 flex-1">
          <span className="block font-semibold text-foreground">{p.title}</span>
          <span className="block text-xs text-muted-foreground">{p.text}</span>
        </span>
        {open ? <X className="h-5 w-5 text-muted-foreground" aria-hidden="true" /> : <Plus className="h-5 w-5 text-muted-foreground" aria-hidden="true" />}
      </button>
      {open && (
        <form
          className="space-y-3 border-t p-4"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            onCreate();
          }}
        >
          <TextField id={`${role}-name`} label={p.nameLabel}>
            <input id={`${role}-name`} className={inputClass} value={form.name} placeholder={p.namePlaceholder} onChange={(e) => onChange({ ...form, name: e.target.value })} />
          </TextField>
          <TextField id={`${role}-email`} label={p.emailLabel}>
            <input id={`${role}-email`} type="email" className={inputClass} value={form.email} placeholder={p.emailPlaceholder} onChange={(e) => onChange({ ...form, email: e.target.value })} />
          </TextField>
          <p className="flex items-center gap-1.5 text-xs text-muted-foreground">
            <Mail className="h-3.5 w-3.5" aria-hidden="true" /> A setup email will be sent so they can set their own password.
          </p>
          {form.error && <ErrorAlert>{form.error}</ErrorAlert>}
          <button type="submit" disabled={form.creating} className={`${primaryButtonClass} w-full`}>
            {form.creating ? <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Plus className="h-4 w-4" aria-hidden="true" />}
            {form.creating ? 'Creating...' : p.button.trim()}
          </button>
        </form>
      )}
    </section>
  );
}

function CopyButton({ copied, label, copiedLabel, onClick }: { copied: boolean; label: string; copiedLabel: string; onClick: () => void }) {
  return (
    <button type="button" onClick={onClick} className={`${secondaryButtonClass} h-8 px-2.5 text-xs`}>
      {copied ? <Check className="h-3.5 w-3.5 text-success" aria-hidden="true" /> : <Copy className="h-3.5 w-3.5" aria-hidden="true" />}
      {copied ? copiedLabel : label}
    </button>
  );
}

const FLOW = [
  { title: 'Patient Arrives', text: 'Scans QR at your door or staff registers them', icon: QrCode },
  { title: 'Name Announced', text: "Voice calls patient name when it's their turn", icon: Volume2 },
  { title: 'AI Prescribes', text: 'Doctor reviews AI medicine suggestions', icon: BrainCircuit },
  { title: 'PDF on WhatsApp', text: "Prescription sent instantly to patient's phone", icon: FileText },
];

const SETUP = [
  { title: "Doctor's Computer", text: 'Laptop or desktop. Login as doctor. See patients, write prescriptions with AI, manage queue.', icon: Monitor },
  { title: 'Reception Tablet', text: 'Open the Kiosk URL on a tablet. Shows queue, announces patient names, and allows self check-in.', icon: Tablet },
  { title: "Patient's Phone", text: 'Patients scan QR, self-register, track queue position, and receive PDF prescription on WhatsApp.', icon: Smartphone },
];

function Tags({ tags }: { tags: string[] }) {
  return (
    <ul className="mt-2 flex flex-wrap gap-1.5">
      {tags.map((t) => (
        <li key={t} className="rounded-full bg-secondary px-2 py-0.5 text-[11px] font-medium text-secondary-foreground">
          {t}
        </li>
      ))}
    </ul>
  );
}

function LoginCard({ title, badge, badgeTone: tone, text, tags }: { title: string; badge?: string; badgeTone: string; text: string; tags: string[] }) {
  return (
    <div className="rounded-xl border bg-white p-4">
      <div className="flex items-center justify-between gap-2">
        <p className="font-semibold text-foreground">{title}</p>
        {badge && <span className={`rounded-full px-2 py-0.5 text-[10px] font-bold tracking-wide ${tone}`}>{badge}</span>}
      </div>
      <p className="mt-1 text-xs leading-relaxed text-muted-foreground">{text}</p>
      <Tags tags={tags} />
    </div>
  );
}

type Load = 'loading' | 'failed' | 'ready';

export default function OnboardingPage() {
  const [start] = useState(() => startRule(clientStore().get('user')));
  if (start === 'login') return <Navigate to="/login" replace />;
  return <Wizard />;
}

function Wizard() {
  const navigate = useNavigate();
  const { updateUser } = useSession();
  const [ownerFirstName] = useState(() => {
    try {
      return firstWord((JSON.parse(clientStore().get('user') ?? 'null') as { name?: string } | null)?.name);
    } catch {
      return '';
    }
  });

  const [load, setLoad] = useState<Load>('loading');
  const [step, setStep] = useState(0);
  const [profile, setProfile] = useState<ClinicProfile>(defaultProfile);
  const [members, setMembers] = useState<TeamMember[]>([]);
  const [loginUrl, setLoginUrl] = useState('');
  const [agreed, setAgreed] = useState(false);
  const [disclaimer, setDisclaimer] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [doctorForm, setDoctorForm] = useState<InviteForm>(() => emptyInvite(ownerFirstName));
  const [staffForm, setStaffForm] = useState<InviteForm>(() => emptyInvite());
  const [panels, setPanels] = useState({ doctor: true, staff: false });
  const [copied, setCopied] = useState<string | null>(null);
  const [allCopied, setAllCopied] = useState(false);
  const copyTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const allTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const [termsOpen, setTermsOpen] = useState<{ section?: number } | null>(null);

  const apply = useCallback((data: OnboardingStatus | undefined) => {
    const team = data?.teamMembers ?? [];
    setProfile(profileFrom(data?.clinicDetails));
    setMembers(team);
    setPanels((p) => panelsFor(team, p));
    setLoginUrl(data?.loginUrl ?? '');
    setStep(resumeStep(data?.steps));
    setLoad('ready');
  }, []);

  // Starting over with the defaults after a failed read would let "Next" overwrite the saved
  // details and forget who was invited, so the wizard waits for a read that works.
  const read = useCallback(
    () =>
      api.get<OnboardingStatus>('/onboarding/status').then(
        (res) => apply(res.data),
        () => setLoad('failed'),
      ),
    [apply],
  );

  useEffect(() => {
    let live = true;
    api.get<OnboardingStatus>('/onboarding/status').then(
      (res) => live && apply(res.data),
      () => live && setLoad('failed'),
    );
    return () => {
      live = false;
    };
  }, [apply]);

  useEffect(
    () => () => {
      clearTimeout(copyTimer.current);
      clearTimeout(allTimer.current);
    },
    [],
  );

  /** Runs one action at a time; a second press while one runs does nothing. */
  const guarded = async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    try {
      await action();
    } finally {
      running.current = false;
    }
  };

  const go = (to: number) => {
    setError('');
    setStep(to);
    window.scrollTo({ top: 0 });
  };

  const acceptTerms = () =>
    guarded(async () => {
      setBusy(true);
      setError('');
      try {
        await api.post('/onboarding/accept-terms', { termsVersion: TERMS_VERSION, aiDisclaimerAccepted: true });
        go(1);
      } catch (err) {
        setError(errorText(err, 'Failed to save terms acceptance'));
      } finally {
        setBusy(false);
      }
    });

  const saveClinic = () =>
    guarded(async () => {
      setBusy(true);
      setError('');
      try {
        await api.patch('/onboarding/clinic', clinicBody(profile));
        go(2);
      } catch (err) {
        setError(errorText(err, 'Failed to save clinic details'));
      } finally {
        setBusy(false);
      }
    });

  const invite = (role: TeamRole) =>
    guarded(async () => {
      const form = role === 'doctor' ? doctorForm : staffForm;
      const setForm = role === 'doctor' ? setDoctorForm : setStaffForm;
      const name = form.name.trim();
      const email = form.email.trim().toLowerCase();
      if (!name) return setForm({ ...form, error: 'Name is required' });
      if (!email) return setForm({ ...form, error: 'Email is required' });
      setForm({ ...form, error: '', creating: true });
      try {
        await api.post('/auth/invite', { name, email, role });
        const next = [...members, { name, email, role }];
        setMembers(next);
        setForm(emptyInvite());
        setPanels((p) => (role === 'doctor' ? panelsFor(next, { ...p, doctor: false }) : { ...p, staff: false }));
      } catch (err) {
        setForm({ ...form, error: errorText(err, PANELS[role].fallback), creating: false });
      }
    });

  const copyMember = async (m: TeamMember) => {
    try {
      await navigator.clipboard.writeText(memberText(m));
      setCopied(m.email);
      clearTimeout(copyTimer.current);
      copyTimer.current = setTimeout(() => setCopied(null), COPIED_MS);
    } catch {
      setError('Could not copy to the clipboard');
    }
  };
  const copyAll = async () => {
    try {
      await navigator.clipboard.writeText(teamText(members, loginUrl));
      setAllCopied(true);
      clearTimeout(allTimer.current);
      allTimer.current = setTimeout(() => setAllCopied(false), COPIED_MS);
    } catch {
      setError('Could not copy to the clipboard');
    }
  };

  const finish = () =>
    guarded(async () => {
      setBusy(true);
      try {
        await api.post('/onboarding/complete');
        updateUser({ onboardingComplete: true });
      } catch {
        // The dashboard opens anyway; the next sign-in brings the wizard back until the
        // service has recorded the completion.
      }
      void navigate('/admin/dashboard');
    });

  const hasDoctor = members.some((m) => m.role === 'doctor');
  const hasStaff = members.some((m) => m.role === 'staff');
  const setField = <K extends keyof ClinicProfile>(key: K, value: ClinicProfile[K]) => setProfile((p) => ({ ...p, [key]: value }));

  return (
    <AuthBackground>
      <main className="mx-auto flex min-h-dvh max-w-3xl flex-col gap-6 px-4 py-8 sm:py-10">
        <BrandHeading className="justify-center" />
        {load === 'loading' && (
          <p role="status" className="flex items-center justify-center gap-2 text-sm text-muted-foreground">
            <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> Loading your progress...
          </p>
        )}
        {load === 'failed' && <RetryAlert
            message="Failed to load your progress"
            onRetry={() => {
              setLoad('loading');
              void read();
            }}
          />}
        {load === 'ready' && (
          <>
            <StepIndicator step={step} />
            <div className="rounded-2xl border border-white/70 bg-white/95 p-5 shadow-xl shadow-indigo-900/5 sm:p-8">
              {step === 0 && (
                <div className="space-y-5">
                  <StepHeading title="Terms & Conditions" subtitle="Review the key points below to continue" />
                  <div className="space-y-3">
                    {SUMMARIES.map(({ title, icon: Icon, box, iconTone, text }) => (
                      <div key={title} className={`rounded-xl border p-4 ${box}`}>
                        <p className="flex items-center gap-2 text-sm font-semibold">
                          <Icon className={`h-4 w-4 ${iconTone}`} aria-hidden="true" /> {title}
                        </p>
                        <p className="mt-1 text-xs leading-relaxed">{text}</p>
                      </div>
                    ))}
                  </div>
                  <div className="space-y-2">
                    <CheckRow id="agree-terms" checked={agreed} onChange={setAgreed}>
                      I have read and agree to the{' '}
                      <TermsLink onOpen={(section) => setTermsOpen({ section })}>Terms of Service </TermsLink>
                      and{' '}
                      <TermsLink section={8} onOpen={(section) => setTermsOpen({ section })}>
                        Privacy Policy{' '}
                      </TermsLink>
                    </CheckRow>
                    <CheckRow id="agree-disclaimer" checked={disclaimer} onChange={setDisclaimer}>
                      I understand that all AI-generated content (prescriptions, analysis, reports) is <strong>advisory only</strong>. The prescribing doctor is{' '}
                      <strong>fully responsible</strong> for all medical decisions and clinical outcomes.
                    </CheckRow>
                  </div>
                  {error && <ErrorAlert>{error}</ErrorAlert>}
                  <div className="flex flex-col-reverse items-center justify-between gap-3 sm:flex-row">
                    <TermsLink onOpen={(section) => setTermsOpen({ section })} className="inline-flex items-center gap-1.5 text-sm">
                      <ExternalLink className="h-4 w-4" aria-hidden="true" /> Read complete Terms of Service
                    </TermsLink>
                    <button type="button" className={`${primaryButtonClass} w-full sm:w-auto`} disabled={!agreed || !disclaimer || busy} onClick={() => void acceptTerms()}>
                      {busy && <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />}
                      {busy ? 'Saving...' : 'Accept & Continue'}
                    </button>
                  </div>
                </div>
              )}

              {step === 1 && (
                <form
                  className="space-y-5"
                  noValidate
                  onSubmit={(e) => {
                    e.preventDefault();
                    void saveClinic();
                  }}
                >
                  <StepHeading title="Complete Your Clinic Profile" subtitle="These details appear on prescriptions and patient display" />
                  <TextField id="clinic-address" label="Clinic Address">
                    <input id="clinic-address" className={inputClass} value={profile.address} placeholder="123, MG Road, Near Railway Station" onChange={(e) => setField('address', e.target.value)} />
                  </TextField>
                  <div className="grid gap-4 sm:grid-cols-2">
                    <TextField id="clinic-pincode" label="Pincode">
                      <input
                        id="clinic-pincode"
                        inputMode="numeric"
                        className={inputClass}
                        value={profile.pincode}
                        placeholder="400001"
                        onChange={(e) => setField('pincode', e.target.value.replace(/\D/g, '').slice(0, 6))}
                      />
                    </TextField>
                    <TextField id="clinic-phone" label="Clinic Phone">
                      <input
                        id="clinic-phone"
                        type="tel"
                        inputMode="numeric"
                        className={inputClass}
                        value={profile.phone}
                        placeholder="9876543210"
                        onChange={(e) => setField('phone', e.target.value.replace(/\D/g, '').slice(0, 10))}
                      />
                    </TextField>
                    <TextField id="clinic-fee" label="Consultation Fee (₹)">
                      <input id="clinic-fee" type="number" min={0} className={inputClass} value={profile.consultationFee} placeholder="500" onChange={(e) => setField('consultationFee', e.target.value)} />
                    </TextField>
                    <SelectField id="clinic-language" label="Primary Language" value={profile.language} options={LANGUAGES} onChange={(v) => setField('language', v)} />
                    <SelectField id="clinic-announcement" label="Announcement Language" value={profile.announcementLanguage} options={LANGUAGES} onChange={(v) => setField('announcementLanguage', v)} />
                    <SelectField id="clinic-voice" label="Voice Gender" value={profile.voiceGender} options={VOICES} onChange={(v) => setField('voiceGender', v)} />
                  </div>
                  {error && <ErrorAlert>{error}</ErrorAlert>}
                  <div className="flex items-center justify-between gap-3">
                    <button type="button" className={secondaryButtonClass} onClick={() => go(0)}>
                      <ArrowLeft className="h-4 w-4" aria-hidden="true" /> Back
                    </button>
                    <button type="submit" className={primaryButtonClass} disabled={busy}>
                      {busy && <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />}
                      {busy ? 'Saving...' : 'Next'}
                      {!busy && <ArrowRight className="h-4 w-4" aria-hidden="true" />}
                    </button>
                  </div>
                </form>
              )}

              {step === 2 && (
                <div className="space-y-5">
                  <StepHeading title="Add Your Team" subtitle="Create logins for your doctor and front desk staff. You can skip and add later." />
                  <p className="flex gap-2 rounded-lg border border-blue-200 bg-blue-50 p-3 text-sm text-blue-900">
                    <Info className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
                    As the clinic owner, you can already see patients and write prescriptions. Only add team members below if you have additional doctors or front desk staff.
                  </p>
                  {members.length > 0 && (
                    <ul className="space-y-3" aria-label="Invited team">
                      {members.map((m) => (
                        <li key={m.email} className={`rounded-xl border p-4 ${roleTone(m.role)}`}>
                          <div className="flex flex-wrap items-start justify-between gap-2">
                            <div className="min-w-0">
                              <p className="flex items-center gap-2 font-semibold text-foreground">
                                {m.name}
                                <span className={`rounded-full px-2 py-0.5 text-[11px] font-semibold ${badgeTone(m.role)}`}>{roleTitle(m.role)}</span>
                              </p>
                              <p className="mt-1 break-all text-sm text-foreground/80">
                                <span className="text-muted-foreground">Email:</span> {m.email}
                              </p>
                              <p className="mt-1 text-xs text-muted-foreground">Setup email sent — they&apos;ll set their own password</p>
                            </div>
                            <CopyButton copied={copied === m.email} label="Copy Login" copiedLabel="Copied!" onClick={() => void copyMember(m)} />
                          </div>
                        </li>
                      ))}
                    </ul>
                  )}
                  {members.length > 1 && (
                    <div className="flex justify-end">
                      <CopyButton copied={allCopied} label="Copy All Credentials" copiedLabel="All Copied!" onClick={() => void copyAll()} />
                    </div>
                  )}
                  {!hasDoctor && (
                    <InvitePanel
                      role="doctor"
                      open={panels.doctor}
                      onToggle={() => setPanels((p) => ({ ...p, doctor: !p.doctor }))}
                      form={doctorForm}
                      onChange={setDoctorForm}
                      onCreate={() => void invite('doctor')}
                    />
                  )}
                  {!hasStaff && (
                    <InvitePanel
                      role="staff"
                      open={panels.staff}
                      onToggle={() => setPanels((p) => ({ ...p, staff: !p.staff }))}
                      form={staffForm}
                      onChange={setStaffForm}
                      onCreate={() => void invite('staff')}
                    />
                  )}
                  {hasDoctor && hasStaff && (
                    <p className="flex items-center gap-2 rounded-lg border border-success/30 bg-success-light p-3 text-sm font-medium text-success">
                      <CircleCheck className="h-4 w-4 shrink-0" aria-hidden="true" /> Great! Both accounts are created. Share the credentials with your team, then continue.
                    </p>
                  )}
                  {error && <ErrorAlert>{error}</ErrorAlert>}
                  <div className="flex flex-col gap-3 border-t pt-4 sm:flex-row sm:items-center sm:justify-between">
                    <button type="button" className={secondaryButtonClass} onClick={() => go(1)}>
                      <ArrowLeft className="h-4 w-4" aria-hidden="true" /> Back
                    </button>
                    <div className="flex flex-col items-center gap-3 sm:flex-row">
                      <button type="button" className="text-sm font-medium text-muted-foreground underline-offset-2 hover:text-foreground hover:underline" onClick={() => go(3)}>
                        I&apos;ll manage the clinic myself
                      </button>
                      <button type="button" className={primaryButtonClass} onClick={() => go(3)}>
                        {members.length > 0 ? 'Continue' : 'Continue without adding team'}
                        <ArrowRight className="h-4 w-4" aria-hidden="true" />
                      </button>
                    </div>
                  </div>
                </div>
              )}

              {step === 3 && (
                <div className="space-y-6">
                  <div className="rounded-xl bg-gradient-to-r from-emerald-500 to-teal p-5 text-white">
                    <h1 className="flex items-center gap-2 font-heading text-2xl font-bold">
                      <PartyPopper className="h-6 w-6" aria-hidden="true" /> Your Clinic is Ready!
                    </h1>
                    <p className="mt-1 text-sm text-white/90">Read this quick guide to start seeing patients in minutes</p>
                  </div>

                  <section aria-labelledby="flow-title">
                    <h2 id="flow-title" className="font-heading text-lg font-semibold text-foreground">
                      How Your Clinic Works
                    </h2>
                    <p className="text-sm text-muted-foreground">This is the daily flow from patient arrival to prescription delivery:</p>
                    <ol className="mt-3 grid gap-3 sm:grid-cols-4">
                      {FLOW.map(({ title, text, icon: Icon }, i) => (
                        <li key={title} className="rounded-xl border bg-white p-3">
                          <span className="flex items-center gap-2">
                            <span className="flex h-6 w-6 items-center justify-center rounded-full bg-primary text-xs font-bold text-primary-foreground">{i + 1}</span>
                            <Icon className="h-4 w-4 text-primary" aria-hidden="true" />
                          </span>
                          <p className="mt-2 text-sm font-semibold text-foreground">{title}</p>
                          <p className="text-xs text-muted-foreground">{text}</p>
                        </li>
                      ))}
                    </ol>
                  </section>

                  <section aria-labelledby="logins-title">
                    <h2 id="logins-title" className="font-heading text-lg font-semibold text-foreground">
                      Your App Has 3 Logins
                    </h2>
                    <p className="text-sm text-muted-foreground">Each person uses the same login page but sees a different dashboard</p>
                    <div className="mt-3 grid gap-3 sm:grid-cols-3">
                      <LoginCard
                        title="Admin"
                        badge="YOUR LOGIN"
                        badgeTone="bg-primary/10 text-primary"
                        text="You, the clinic owner: manage your team, clinic settings, analytics and prescription branding."
                        tags={['Manage Team', 'Clinic Settings', 'Analytics', 'PDF Branding']}
                      />
                      <LoginCard
                        title="Doctor"
                        badge={hasDoctor ? 'CREATED' : undefined}
                        badgeTone="bg-emerald-100 text-emerald-800"
                        text='The doctor sees patients, clicks "Call Next" for the queue, gets AI medicine suggestions, and sends PDF prescriptions via WhatsApp.'
                        tags={['Call Next Patient', 'AI Prescriptions', 'Patient History', 'Lab Reports', 'WhatsApp PDF']}
                      />
                      <LoginCard
                        title="Front Desk Staff"
                        badge={hasStaff ? 'CREATED' : 'OPTIONAL'}
                        badgeTone={hasStaff ? 'bg-emerald-100 text-emerald-800' : 'bg-muted text-muted-foreground'}
                        text="Registers walk-in patients, manages the queue, and sees the kiosk screen. If you're solo, patients can self-register via QR code instead."
                        tags={['Register Patients', 'Queue Display', 'Voice Announcements', 'Kiosk URL']}
                      />
                    </div>
                  </section>

                  {members.length > 0 && (
                    <section aria-labelledby="invites-title">
                      <div className="flex flex-wrap items-center justify-between gap-2">
                        <div>
                          <h2 id="invites-title" className="font-heading text-lg font-semibold text-foreground">
                            Team Invitations Sent
                          </h2>
                          <p className="text-sm text-muted-foreground">Each member received an email with a link to set up their account</p>
                        </div>
                        {members.length > 1 && <CopyButton copied={allCopied} label="Copy All Info" copiedLabel="All Copied!" onClick={() => void copyAll()} />}
                      </div>
                      <ul className="mt-3 grid gap-3 sm:grid-cols-2">
                        {members.map((m) => (
                          <li key={m.email} className={`rounded-xl border p-3 ${roleTone(m.role)}`}>
                            <div className="flex items-start justify-between gap-2">
                              <div className="min-w-0">
                                <p className="text-[11px] font-bold tracking-wide text-muted-foreground">{m.role.toUpperCase()}</p>
                                <p className="font-semibold text-foreground">{m.name}</p>
                              </div>
                              <CopyButton copied={copied === m.email} label="Copy Info" copiedLabel="Copied!" onClick={() => void copyMember(m)} />
                            </div>
                            <p className="mt-1 break-all text-sm text-foreground/80">
                              <span className="text-muted-foreground">Email:</span> {m.email}
                            </p>
                            <p className="mt-1 text-xs text-muted-foreground">Setup email sent — link expires in 72 hours</p>
                          </li>
                        ))}
                      </ul>
                    </section>
                  )}

                  <section aria-labelledby="checklist-title">
                    <h2 id="checklist-title" className="flex items-center gap-2 font-heading text-lg font-semibold text-foreground">
                      <ClipboardList className="h-5 w-5 text-primary" aria-hidden="true" /> Your First Day Checklist
                    </h2>
                    <ol className="mt-3 space-y-2">
                      {[
                        { title: 'Create your account and set up clinic', text: 'Done! You just completed this.', done: true },
                        {
                          title: 'Create doctor & staff logins',
                          text: hasDoctor ? 'Done! Share the credentials with your team.' : 'Go to Admin Dashboard → Team to add later.',
                          done: hasDoctor,
                        },
                        { title: 'Open the kiosk screen on a tablet at your reception', text: 'Staff Dashboard has the kiosk URL. Open it on a tablet and keep it there.', done: false },
                        { title: 'Print the QR code poster for your entrance', text: 'Patients scan this to self-register. Available in Admin → Clinic Settings.', done: false },
                        { title: 'Doctor logs in and clicks "Call Next Patient"', text: "AI suggests medicines, doctor reviews, sends PDF Rx to patient's WhatsApp.", done: false },
                      ].map((item, i) => (
                        <li key={item.title} className="flex items-start gap-3 rounded-lg border bg-white p-3">
                          {item.done ? (
                            <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-success text-white">
                              <Check className="h-3.5 w-3.5" aria-label="Done" />
                            </span>
                          ) : (
                            <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-bold text-muted-foreground">{i + 1}</span>
                          )}
                          <div>
                            <p className={`text-sm font-medium ${item.done ? 'text-muted-foreground line-through' : 'text-foreground'}`}>{item.title}</p>
                            <p className="text-xs text-muted-foreground">{item.text}</p>
                          </div>
                        </li>
                      ))}
                    </ol>
                  </section>

                  <section aria-labelledby="setup-title">
                    <h2 id="setup-title" className="font-heading text-lg font-semibold text-foreground">
                      Recommended Setup
                    </h2>
                    <div className="mt-3 grid gap-3 sm:grid-cols-3">
                      {SETUP.map(({ title, text, icon: Icon }) => (
                        <div key={title} className="rounded-xl border bg-white p-3">
                          <Icon className="h-5 w-5 text-primary" aria-hidden="true" />
                          <p className="mt-2 text-sm font-semibold text-foreground">{title}</p>
                          <p className="text-xs text-muted-foreground">{text}</p>
                        </div>
                      ))}
                    </div>
                  </section>

                  {error && <ErrorAlert>{error}</ErrorAlert>}
                  <div className="flex flex-col items-center gap-2 border-t pt-5">
                    <button type="button" className={`${primaryButtonClass} w-full sm:w-auto sm:px-8`} disabled={busy} onClick={() => void finish()}>
                      {busy && <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />}
                      {busy ? 'Setting up...' : 'Go to Admin Dashboard'}
                      {!busy && <ArrowRight className="h-4 w-4" aria-hidden="true" />}
                    </button>
                    <p className="text-xs text-muted-foreground">You can always come back to this guide from the Admin Dashboard</p>
                  </div>
                </div>
              )}
            </div>
          </>
        )}
      </main>
      {termsOpen && <TermsDialog section={termsOpen.section} onClose={() => setTermsOpen(null)} />}
    </AuthBackground>
  );
}
