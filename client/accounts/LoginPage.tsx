import { Suspense, useRef, useState, type FormEvent } from 'react';
import { Link, useSearchParams } from 'react-router';
import { BrainCircuit, FileText, ServerCog, Users } from 'lucide-react';
import { serviceError } from '../core/apiClient';
import { PoweredBy } from '../core/brand';
import { useSession } from '../core/session';
import { OtpRequiredError } from '../core/sessionStore';
import { AuthBackground, FeatureList, AuthCard, Badges, BrandHeading } from './AuthFrame';
import { looksLikePhone } from './authText';
import { ErrorAlert, Field, PasswordInput, PrimaryButton, inputClass } from './ui';
import { retryableLazy } from '../core/retryableLazy';

// Only platform operators are asked for a code: the rest never load its step.
const SuperadminCodeStep = retryableLazy(() => import('./SuperadminCodeStep'));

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
  const { login } = useSession();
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
  // Each request for a code starts the code step afresh: a new code, a new ten minutes.
  const [codeRequest, setCodeRequest] = useState(0);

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
        setCodeRequest((n) => n + 1);
        setStep('code');
        setError('');
      } else {
        setError(errorMessage(err, 'Login failed'));
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const back = () => {
    setDirection('back');
    setStep('credentials');
    setError('');
    setPassword('');
  };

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
      ) : (
        <Suspense fallback={<div className="flex justify-center py-16" role="status" aria-label="Loading" />}>
          <SuperadminCodeStep key={codeRequest} email={otpEmail} slide={slide} onBack={back} />
        </Suspense>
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
