import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { ArrowLeft, Check, CircleCheckBig, CircleX, FileCheck, LoaderCircle, MailCheck, QrCode, Rocket, Sparkles, TriangleAlert } from 'lucide-react';
import { api, serviceError } from '../core/apiClient';
import { PoweredBy } from '../core/brand';
import { LocationPicker } from '../core/LocationPicker';
import { withPlace, type PlaceChoice } from '../core/locations';
import { useSession } from '../core/session';
import { AuthBackground, FeatureList, Badges, BrandHeading } from './AuthFrame';
import { emptyCode } from './authText';
import { OtpBoxes, type OtpBoxesHandle } from './OtpBoxes';
import {
  REFERRAL_SOURCES,
  SALES_PREFIX,
  emptyRegistration,
  filterPhone,
  filterReferralCode,
  formProblem,
  registrationBody,
  type RegistrationForm,
} from './registration';
import { ErrorAlert, Field, PasswordInput, PrimaryButton, inputClass } from './ui';
import { useCountdown } from './useCountdown';

const RESEND_COOLDOWN = 60;

const FEATURES = [
  { icon: Rocket, title: 'Go live in 60 seconds', text: 'No complex setup — register, add your team, start seeing patients' },
  { icon: Sparkles, title: 'AI-powered prescriptions', text: 'Get intelligent medicine suggestions based on symptoms & history' },
  { icon: FileCheck, title: 'Zero paperwork', text: 'Digital queue, PDF prescriptions, WhatsApp & email delivery' },
  { icon: QrCode, title: 'Patients love it', text: 'Self-service QR check-in, live queue position & wait estimates' },
];

/** Where the check of a referral code stands. */
type CodeCheck = { state: 'idle' | 'validating' | 'invalid' } | { state: 'valid'; salesPersonName: string };

interface ValidateAnswer {
  valid?: boolean;
  salesPersonName?: string;
}

async function validateCode(code: string): Promise<CodeCheck> {
  try {
    const res = await api.get<ValidateAnswer>(`/referrals/validate/${encodeURIComponent(code)}`);
    return res.data?.valid ? { state: 'valid', salesPersonName: res.data.salesPersonName ?? '' } : { state: 'invalid' };
  } catch {
    return { state: 'invalid' };
  }
}

function RegisterError({ message }: { message: string }) {
  if (!message) return null;
  return (
    <ErrorAlert>
      <p>{message}</p>
      {message.toLowerCase().includes('already exists') && (
        <Link to="/login" className="font-semibold underline underline-offset-2">
          Sign in instead?
        </Link>
      )}
    </ErrorAlert>
  );
}

function SectionTitle({ children }: { children: ReactNode }) {
  return <p className="border-t border-border pt-4 text-xs font-semibold uppercase tracking-wide text-muted-foreground">{children}</p>;
}

export default function RegisterPage() {
  const { setSession } = useSession();
  const navigate = useNavigate();
  const [params] = useSearchParams();

  // A code in the address (a marketing link) is taken at once and checked as the page opens.
  const [addressCode] = useState(() => params.get('ref')?.toUpperCase() ?? '');
  const [form, setForm] = useState<RegistrationForm>(() => ({
    ...emptyRegistration(),
    referralSource: addressCode ? SALES_PREFIX + addressCode : '',
  }));
  const [cameWithCode, setCameWithCode] = useState(!!addressCode);
  const [codeCheck, setCodeCheck] = useState<CodeCheck>({ state: addressCode ? 'validating' : 'idle' });
  const checkSeq = useRef(0);
  const codeField = useRef<HTMLInputElement>(null);

  const [step, setStep] = useState<'form' | 'otp'>('form');
  const [direction, setDirection] = useState<'forward' | 'back' | 'none'>('none');
  const [digits, setDigits] = useState(emptyCode);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [creating, setCreating] = useState(false);
  const [shown, setShown] = useState(false);
  const [cooldown, restartCooldown] = useCountdown(0);
  const [sends, setSends] = useState(0);
  const running = useRef(false);
  const boxes = useRef<OtpBoxesHandle>(null);

  const set = <K extends keyof RegistrationForm>(key: K, value: RegistrationForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  useEffect(() => {
    if (!addressCode) return;
    let live = true;
    void validateCode(addressCode).then((check) => {
      if (!live) return;
      setCodeCheck(check);
      if (check.state !== 'valid') {
        setCameWithCode(false);
        setForm((f) => ({ ...f, referralSource: '' }));
      }
    });
    return () => {
      live = false;
    };
  }, [addressCode]);

  useEffect(() => {
    if (step !== 'otp') return;
    const id = setTimeout(() => boxes.current?.focus(0), 300);
    return () => clearTimeout(id);
  }, [step, sends]);

  const isSales = form.referralSource.startsWith(SALES_PREFIX);
  const typedCode = isSales ? form.referralSource.slice(SALES_PREFIX.length) : '';

  const chooseSource = (value: string) => {
    checkSeq.current++;
    setCodeCheck({ state: 'idle' });
    set('referralSource', value);
    if (value === SALES_PREFIX) setTimeout(() => codeField.current?.focus(), 0);
  };

  const typeCode = (text: string) => {
    checkSeq.current++;
    setCodeCheck({ state: 'idle' });
    set('referralSource', SALES_PREFIX + filterReferralCode(text));
  };

  const checkTypedCode = () => {
    const code = typedCode;
    if (!code) return;
    const seq = ++checkSeq.current;
    if (code.length < 3) {
      setCodeCheck({ state: 'invalid' });
      return;
    }
    setCodeCheck({ state: 'validating' });
    void validateCode(code).then((check) => {
      if (seq === checkSeq.current) setCodeCheck(check);
    });
  };

  const sendCode = async () => {
    if (running.current) return;
    setError('');
    const problem = formProblem(form);
    if (problem) {
      setError(problem);
      return;
    }
    running.current = true;
    setBusy(true);
    try {
      await api.post('/auth/register/send-otp', { email: form.email.trim() });
      setDirection('forward');
      setStep('otp');
      setDigits(emptyCode());
      restartCooldown(RESEND_COOLDOWN);
      setSends((n) => n + 1);
    } catch (err) {
      setError(serviceError(err) ?? 'Failed to send verification code.');
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const submitForm = (e: FormEvent) => {
    e.preventDefault();
    void sendCode();
  };

  const submitCode = async (e: FormEvent) => {
    e.preventDefault();
    const code = digits.join('');
    if (running.current || code.length < 6) return;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await api.post('/auth/register/verify-otp', { email: form.email.trim(), otp: code });
      setCreating(true);
      const res = await api.post<{ token: string; user: Parameters<typeof setSession>[1] }>('/auth/register', registrationBody(form));
      setSession(res.data.token, res.data.user);
      void navigate('/onboarding');
    } catch (err) {
      setCreating(false);
      setError(serviceError(err) ?? 'Verification failed. Please try again.');
      setDigits(emptyCode());
      setTimeout(() => boxes.current?.focus(0), 100);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const editDetails = () => {
    setDirection('back');
    setStep('form');
    setDigits(emptyCode());
    setError('');
  };

  const place: PlaceChoice = { state: form.state, district: form.district, taluka: form.taluka };
  const mismatch = form.confirmPassword !== '' && form.confirmPassword !== form.password;
  const slide = direction === 'forward' ? 'animate-step-forward' : direction === 'back' ? 'animate-step-back' : '';

  const referral = cameWithCode ? (
    <div role="status" className="flex items-center gap-2 rounded-lg border border-green-200 bg-green-50 px-3.5 py-3 text-sm text-green-800">
      {codeCheck.state === 'validating' ? (
        <>
          <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />
          Validating referral code...
        </>
      ) : (
        <>
          <CircleCheckBig className="h-4 w-4 shrink-0" aria-hidden="true" />
          <span>
            Referred by <span className="font-semibold">{(codeCheck.state === 'valid' && codeCheck.salesPersonName) || typedCode}</span>
          </span>
        </>
      )}
    </div>
  ) : (
    <div className="space-y-2">
      <select id="referralSource" className={inputClass} value={isSales ? SALES_PREFIX : form.referralSource} onChange={(e) => chooseSource(e.target.value)}>
        <option value="">Select...</option>
        <option value={SALES_PREFIX}>I have a referral code</option>
        {REFERRAL_SOURCES.map((s) => (
          <option key={s.value} value={s.value}>
            {s.label}
          </option>
        ))}
      </select>
      {isSales && (
        <>
          <input
            ref={codeField}
            aria-label="Referral code"
            className={`${inputClass} font-mono uppercase tracking-wider`}
            value={typedCode}
            onChange={(e) => typeCode(e.target.value)}
            onBlur={checkTypedCode}
            placeholder="e.g. PUNE2026"
            autoCapitalize="characters"
            spellCheck={false}
          />
          {codeCheck.state === 'validating' && (
            <p className="flex items-center gap-1 text-xs text-muted-foreground">
              <LoaderCircle className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> Validating...
            </p>
          )}
          {codeCheck.state === 'valid' && (
            <p className="flex items-center gap-1 text-xs font-medium text-green-600">
              <CircleCheckBig className="h-3.5 w-3.5" aria-hidden="true" /> Referred by {codeCheck.salesPersonName}
            </p>
          )}
          {codeCheck.state === 'invalid' && (
            <p className="flex items-center gap-1 text-xs font-medium text-amber-700">
              <TriangleAlert className="h-3.5 w-3.5" aria-hidden="true" /> Invalid referral code. Please check and try again.
            </p>
          )}
        </>
      )}
    </div>
  );

  const formStep = (
    <div key="form" className={slide}>
      <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Register your clinic</h1>
      <p className="mt-1 text-sm text-muted-foreground">Create your account and your clinic's workspace</p>
      <form className="mt-6 space-y-4" onSubmit={submitForm}>
        <RegisterError message={error} />
        <Field id="name" label="Full Name">
          <input id="name" className={inputClass} value={form.name} onChange={(e) => set('name', e.target.value)} placeholder="Dr. Ananya Kulkarni" autoComplete="name" maxLength={100} required />
        </Field>
        <div className="grid gap-4 sm:grid-cols-2">
          <Field id="phone" label="Phone Number">
            <input
              id="phone"
              className={inputClass}
              value={form.phone}
              onChange={(e) => set('phone', filterPhone(e.target.value))}
              placeholder="9876543210"
              inputMode="numeric"
              autoComplete="tel-national"
              required
            />
          </Field>
          <Field id="email" label="Email">
            <input
              id="email"
              type="email"
              className={inputClass}
              value={form.email}
              onChange={(e) => set('email', e.target.value)}
              placeholder="doctor@clinic.com"
              autoComplete="email"
              maxLength={254}
              required
            />
          </Field>
        </div>
        <Field id="password" label="Password">
          <PasswordInput
            id="password"
            value={form.password}
            onChange={(e) => set('password', e.target.value)}
            placeholder="Min 8 chars, upper+lower+digit+special"
            autoComplete="new-password"
            minLength={8}
            maxLength={128}
            required
            shown={shown}
            onToggle={() => setShown((s) => !s)}
          />
        </Field>
        <Field id="confirmPassword" label="Confirm Password">
          <input
            id="confirmPassword"
            type={shown ? 'text' : 'password'}
            className={inputClass}
            value={form.confirmPassword}
            onChange={(e) => set('confirmPassword', e.target.value)}
            placeholder="Re-enter password"
            autoComplete="new-password"
            minLength={8}
            maxLength={128}
            required
          />
          {form.confirmPassword && !mismatch && form.password && (
            <p className="flex items-center gap-1 text-xs font-medium text-green-600">
              <CircleCheckBig className="h-3.5 w-3.5" aria-hidden="true" /> Passwords match
            </p>
          )}
          {mismatch && (
            <p className="flex items-center gap-1 text-xs font-medium text-red-600">
              <CircleX className="h-3.5 w-3.5" aria-hidden="true" /> Passwords do not match
            </p>
          )}
        </Field>
        <SectionTitle>Clinic Details</SectionTitle>
        <Field id="clinicName" label="Clinic Name">
          <input id="clinicName" className={inputClass} value={form.clinicName} onChange={(e) => set('clinicName', e.target.value)} placeholder="Sunrise Family Clinic" maxLength={120} required />
        </Field>
        <LocationPicker value={place} onChange={(next) => setForm((f) => withPlace(f, next))} showTaluka required inputClass={inputClass} />
        <div className="space-y-1.5">
          <label htmlFor={cameWithCode ? undefined : 'referralSource'} className="text-sm font-medium text-foreground">
            How did you hear about us? <span className="font-normal text-muted-foreground">(optional)</span>
          </label>
          {referral}
        </div>
        <PrimaryButton type="submit" disabled={busy || form.confirmPassword !== form.password} busy={busy}>
          {busy ? 'Sending verification code...' : 'Verify Email & Create Account'}
        </PrimaryButton>
      </form>
    </div>
  );

  const codeStep = (
    <div key="otp" className={slide}>
      <button type="button" onClick={editDetails} className="-ml-1 inline-flex items-center gap-1 rounded-md px-1 text-sm font-medium text-muted-foreground hover:text-foreground">
        <ArrowLeft className="h-4 w-4" aria-hidden="true" />
        Edit details
      </button>
      <ol className="mt-4 flex items-center justify-center gap-2" aria-label="Progress">
        <li className="inline-flex items-center gap-1.5 rounded-full bg-success-light px-3 py-1 text-xs font-semibold text-success">
          <Check className="h-3.5 w-3.5" aria-hidden="true" /> Details
        </li>
        <li aria-hidden="true" className="h-0.5 w-6 rounded-full bg-success" />
        <li aria-current="step" className="inline-flex items-center gap-1.5 rounded-full bg-primary px-3 py-1 text-xs font-semibold text-primary-foreground">
          Verify
        </li>
      </ol>
      <div className="mt-5 flex justify-center">
        <span className="flex h-12 w-12 items-center justify-center rounded-2xl bg-primary/10">
          <MailCheck className="h-6 w-6 text-primary" aria-hidden="true" />
        </span>
      </div>
      <h1 className="mt-3 text-center font-heading text-2xl font-bold tracking-tight text-foreground">Verify Your Email</h1>
      <p className="mt-1 text-center text-sm text-muted-foreground">
        Enter the 6-digit code sent to <span className="break-all font-medium text-foreground">{form.email.trim()}</span>
      </p>
      <form className="mt-6 space-y-4" onSubmit={submitCode} noValidate>
        <RegisterError message={error} />
        <OtpBoxes ref={boxes} digits={digits} onChange={setDigits} pasteMode="from-start" disabled={busy || creating} invalid={!!error} />
        <PrimaryButton type="submit" disabled={busy || digits.join('').length < 6} busy={busy}>
          {creating ? 'Setting up your clinic...' : busy ? 'Verifying...' : 'Verify & Create Account'}
        </PrimaryButton>
        <p className="text-center text-sm text-muted-foreground">
          {cooldown > 0 ? (
            `Resend in ${cooldown}s`
          ) : (
            <button type="button" onClick={() => void sendCode()} className="font-medium text-primary hover:underline">
              Resend code
            </button>
          )}
        </p>
      </form>
    </div>
  );

  return (
    <AuthBackground>
      <main className="flex min-h-dvh flex-col px-4 py-8 lg:px-12">
        <div className="mx-auto flex w-full max-w-6xl flex-1 items-center gap-16">
          <section className="hidden flex-1 lg:block" aria-label="About Halvora">
            <BrandHeading />
            <h2 className="mt-10 max-w-lg font-heading text-4xl font-extrabold leading-tight tracking-tight text-foreground xl:text-5xl">
              Everything your clinic needs,{' '}
              <span className="bg-gradient-to-r from-primary to-teal bg-clip-text text-transparent">in one platform</span>
            </h2>
            <p className="mt-5 max-w-lg text-base leading-relaxed text-muted-foreground">
              Join hundreds of clinics using AI to streamline patient flow, generate prescriptions, and deliver them instantly.
            </p>
            <FeatureList features={FEATURES} />
            <Badges className="mt-10" />
          </section>

          <div className="flex w-full flex-col items-center gap-6 lg:w-auto lg:shrink-0">
            <BrandHeading className="lg:hidden" />
            <div className="w-full max-w-[480px] overflow-hidden lg:w-[480px] rounded-2xl border border-white/70 bg-white/95 p-6 shadow-xl shadow-indigo-900/5 backdrop-blur sm:p-8">
              {step === 'form' ? formStep : codeStep}
            </div>
            <p className="text-sm text-muted-foreground">
              Already have an account?{' '}
              <Link to="/login" className="font-semibold text-primary hover:underline">
                Sign in
              </Link>
            </p>
            <Badges className="justify-center lg:hidden" />
          </div>
        </div>
        <PoweredBy className="mt-8 text-center" />
      </main>
    </AuthBackground>
  );
}
