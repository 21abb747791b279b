import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Link, useSearchParams } from 'react-router';
import { ArrowLeft, BrainCircuit, CircleCheckBig, FileText, ServerCog, ShieldCheck, Users } from 'lucide-react';
import { api, serviceError } from '../core/apiClient';
import { PoweredBy } from '../core/brand';
import { useSession } from '../core/session';
import { OtpRequiredError } from '../core/sessionStore';
import { AuthBackground, FeatureList, AuthCard, Badges, BrandHeading } from './AuthFrame';
import { emptyCode, formatCountdown, looksLikePhone, maskEmail } from './authText';
import { OtpBoxes, type OtpBoxesHandle } from './OtpBoxes';
import { ErrorAlert, Field, PasswordInput, PrimaryButton, inputClass } from './ui';
import { useCountdown } from './useCountdown';

const CODE_LIFETIME = 600;
const RESEND_COOLDOWN = 60;

const FEATURES = [
  { icon: Users, title: 'Smart Queue Management', text: 'Real-time patient flow with voice announcements' },
  { icon: BrainCircuit, title: 'AI-Powered Diagnosis', text: 'Intelligent suggestions from patient symptoms' },
  { icon: FileText, title: 'Digital Prescriptions', text: 'Generate branded PDF prescriptions instantly' },
  { icon: ServerCog, title: 'Multi-Clinic Support', text: 'Manage multiple clinics from one dashboard' },
];

function errorMessage(err: unknown, fallback: string): string {
  return serviceError(err) ?? (err instanceof Error && err.message ? err.message : fallback);
}

export default function LoginPage() {
  const { login, verifySuperadminOtp } = useSession();
  const [params] = useSearchParams();
  const roleChanged = params.get('reason') === 'role-changed';

  const [identifier, setIdentifier] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [step, setStep] = useState<'credentials' | 'code'>('credentials');
  const [direction, setDirection] = useState<'forward' | 'back' | 'none'>('none');
  const [otpEmail, setOtpEmail] = useState('');
  const [digits, setDigits] = useState(emptyCode);
  const [lifetime, restartLifetime] = useCountdown(0);
  const [cooldown, restartCooldown] = useCountdown(0);
  const [resending, setResending] = useState(false);
  const [verified, setVerified] = useState(false);
  const boxes = useRef<OtpBoxesHandle>(null);

  useEffect(() => {
    if (step !== 'code') return;
    const id = setTimeout(() => boxes.current?.focus(0), 300);
    return () => clearTimeout(id);
  }, [step]);

  const submitCredentials = async (e: FormEvent) => {
    e.preventDefault();
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await login(identifier.trim(), password);
    } catch (err) {
      if (err instanceof OtpRequiredError) {
        setOtpEmail(err.email);
        setDirection('forward');
        setStep('code');
        setDigits(emptyCode());
        setVerified(false);
        restartLifetime(CODE_LIFETIME);
        restartCooldown(RESEND_COOLDOWN);
        setError('');
      } else {
        setError(errorMessage(err, 'Login failed'));
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const submitCode = async (e: FormEvent) => {
    e.preventDefault();
    if (lifetime <= 0 || running.current) return;
    const code = digits.join('');
    if (code.length < 6) {
      setError('Please enter the complete 6-digit code');
      return;
    }
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await verifySuperadminOtp(otpEmail, code);
      // The session has moved on to the workspace; this shows only if the page lingers.
      setVerified(true);
    } catch (err) {
      setError(errorMessage(err, 'Verification failed'));
      setDigits(emptyCode());
      boxes.current?.focus(0);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const back = () => {
    setDirection('back');
    setStep('credentials');
    setDigits(emptyCode());
    setError('');
    setPassword('');
    setVerified(false);
  };

  const resend = async () => {
    if (resending || cooldown > 0) return;
    setResending(true);
    try {
      await api.post('/auth/resend-superadmin-otp', { email: otpEmail });
      restartCooldown(RESEND_COOLDOWN);
      restartLifetime(CODE_LIFETIME);
      setDigits(emptyCode());
      setError('');
      boxes.current?.focus(0);
    } catch (err) {
      setError(serviceError(err) ?? 'Failed to resend code');
    } finally {
      setResending(false);
    }
  };

  const resendLabel = resending ? 'Sending...' : cooldown > 0 ? `Resend in ${cooldown}s` : 'Resend code';
  const slide = direction === 'forward' ? 'animate-step-forward' : direction === 'back' ? 'animate-step-back' : '';

  const card = (
    <AuthCard>
      {roleChanged && (
        <div role="status" className="mb-5 rounded-lg border border-amber-200 bg-amber-50 px-3.5 py-3 text-sm text-amber-800">
          Your account permissions were updated. Please log in again.
        </div>
      )}
      {step === 'credentials' ? (
        <div key="credentials" className={slide}>
          <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Welcome back</h1>
          <p className="mt-1 text-sm text-muted-foreground">Sign in to your clinic dashboard</p>
          <form className="mt-6 space-y-4" onSubmit={submitCredentials} noValidate>
            {error && (
              <ErrorAlert>
                <p>{error}</p>
                <Link to="/forgot-password" className="font-semibold underline underline-offset-2">
                  Forgot your password?
                </Link>
              </ErrorAlert>
            )}
            <Field id="identifier" label="Email or Mobile Number">
              <input
                id="identifier"
                name="identifier"
                className={inputClass}
                value={identifier}
                onChange={(e) => setIdentifier(e.target.value)}
                placeholder="doctor@clinic.com or 9876543210"
                inputMode={looksLikePhone(identifier) ? 'numeric' : 'text'}
                autoComplete="username"
                autoCapitalize="none"
                spellCheck={false}
                autoFocus
              />
            </Field>
            <Field
              id="password"
              label="Password"
              aside={
                <Link to="/forgot-password" tabIndex={-1} className="text-xs font-medium text-primary hover:underline">
                  Forgot password?
                </Link>
              }
            >
              <PasswordInput
                id="password"
                name="password"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                placeholder="Enter your password"
                autoComplete="current-password"
                shown={showPassword}
                onToggle={() => setShowPassword((s) => !s)}
              />
            </Field>
            <PrimaryButton type="submit" disabled={busy} busy={busy}>
              {busy ? 'Signing in...' : 'Sign In'}
            </PrimaryButton>
          </form>
        </div>
      ) : verified ? (
        <div key="verified" className="flex flex-col items-center py-8 text-center animate-step-forward" role="status">
          <span className="flex h-16 w-16 items-center justify-center rounded-full bg-success-light">
            <CircleCheckBig className="h-9 w-9 text-success" aria-hidden="true" />
          </span>
          <p className="mt-4 font-heading text-xl font-bold text-foreground">Verified</p>
          <p className="mt-1 text-sm text-muted-foreground">Redirecting to dashboard...</p>
        </div>
      ) : (
        <div key="code" className={slide}>
          <button type="button" onClick={back} className="-ml-1 inline-flex items-center gap-1 rounded-md px-1 text-sm font-medium text-muted-foreground hover:text-foreground">
            <ArrowLeft className="h-4 w-4" aria-hidden="true" />
            Back
          </button>
          <div className="mt-4 flex justify-center">
            <span className="flex h-12 w-12 items-center justify-center rounded-2xl bg-primary/10">
              <ShieldCheck className="h-6 w-6 text-primary" aria-hidden="true" />
            </span>
          </div>
          <h1 className="mt-3 text-center font-heading text-2xl font-bold tracking-tight text-foreground">Verify Your Identity</h1>
          <p className="mt-1 text-center text-sm text-muted-foreground">
            Enter the 6-digit code sent to <span className="font-medium text-foreground">{maskEmail(otpEmail)}</span>
          </p>
          <form className="mt-6 space-y-4" onSubmit={submitCode} noValidate>
            {error && (
              <ErrorAlert>
                <p>{error}</p>
              </ErrorAlert>
            )}
            <OtpBoxes ref={boxes} digits={digits} onChange={setDigits} pasteMode="all-or-nothing" invalid={!!error} />
            <p className={`text-center text-sm ${lifetime <= 0 || lifetime < 60 ? 'font-medium text-destructive' : 'text-muted-foreground'}`} aria-live="polite">
              {lifetime <= 0 ? 'Code expired' : `${formatCountdown(lifetime)} remaining`}
            </p>
            <PrimaryButton type="submit" disabled={busy || lifetime <= 0} busy={busy}>
              {busy ? 'Verifying...' : 'Verify & Sign In'}
            </PrimaryButton>
            <div className="text-center">
              <button
                type="button"
                onClick={resend}
                disabled={resendLabel !== 'Resend code'}
                className="text-sm font-medium text-primary hover:underline disabled:cursor-not-allowed disabled:text-muted-foreground disabled:no-underline"
              >
                {resendLabel}
              </button>
            </div>
          </form>
        </div>
      )}
    </AuthCard>
  );

  return (
    <AuthBackground>
      <main className="flex min-h-dvh flex-col px-4 py-8 lg:px-12">
        <div className="mx-auto flex w-full max-w-6xl flex-1 items-center gap-16">
          <section className="hidden flex-1 lg:block" aria-label="About Halvora">
            <BrandHeading />
            <h2 className="mt-10 max-w-lg font-heading text-4xl font-extrabold leading-tight tracking-tight text-foreground xl:text-5xl">
              Modern clinic management,{' '}
              <span className="bg-gradient-to-r from-primary to-indigo-600 bg-clip-text text-transparent">powered by AI</span>
            </h2>
            <p className="mt-5 max-w-lg text-base leading-relaxed text-muted-foreground">
              Streamline patient flow, generate prescriptions, and get AI-assisted diagnoses — all from one platform.
            </p>
            <FeatureList features={FEATURES} />
            <Badges className="mt-10" />
          </section>

          {/* A set width beside the text column: sized by its content, the card shrank to the
              inputs' default width and cut the sign-in field's placeholder. */}
          <div className="flex w-full flex-col items-center gap-6 lg:w-[420px] lg:shrink-0">
            <BrandHeading className="lg:hidden" />
            {card}
            <p className="text-sm text-muted-foreground">
              New to Halvora?{' '}
              <Link to="/register" className="font-semibold text-primary hover:underline">
                Register your clinic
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
