import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { ArrowRight, Check, CircleCheckBig, LoaderCircle, TriangleAlert } from 'lucide-react';
import { api, serviceError } from '../core/apiClient';
import { degreeLine, findDoctorSpecialization, qualificationOf } from '../records';
import { AuthBackground, AuthCard, CenteredAuthPage } from './AuthFrame';
import { SETUP_RULES, setupStrength } from './authText';
import { DegreeChips } from '../records/DegreeChips';
import { ErrorAlert, Field, MatchHint, PasswordInput, PrimaryButton, StrengthBars, inputClass } from './ui';

type LinkState = { state: 'checking' } | { state: 'valid'; name: string; role: string } | { state: 'invalid'; message: string };

const MISSING_LINK = 'This setup link is missing or invalid. Please ask your admin to resend the invitation email.';

/** "You've been invited as a Doctor. …" for the invitee's role. */
function invitedAs(role: string): string {
  if (!role) return 'Choose a password to get started with Halvora';
  const as = role === 'doctor' ? 'a Doctor' : role === 'staff' ? 'Front Desk Staff' : role.charAt(0).toUpperCase() + role.slice(1);
  return `You've been invited as ${as}. Choose a password to get started.`;
}

function InvalidLink({ message }: { message: string }) {
  return (
    <AuthBackground>
      <main className="flex min-h-dvh items-center justify-center px-4">
        <AuthCard>
          <div className="flex flex-col items-center text-center">
            <span className="flex h-14 w-14 items-center justify-center rounded-full bg-red-50">
              <TriangleAlert className="h-7 w-7 text-red-600" aria-hidden="true" />
            </span>
            <h1 className="mt-4 font-heading text-xl font-bold text-foreground">Invalid Setup Link</h1>
            <p className="mt-2 text-sm text-muted-foreground">{message}</p>
            <Link to="/login" className="mt-6 inline-flex h-11 w-full items-center justify-center rounded-lg bg-primary text-sm font-semibold text-primary-foreground hover:bg-primary/90">
              Go to Login
            </Link>
          </div>
        </AuthCard>
      </main>
    </AuthBackground>
  );
}

export default function SetupAccountPage() {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const token = params.get('token') ?? '';
  const [link, setLink] = useState<LinkState>(token ? { state: 'checking' } : { state: 'invalid', message: MISSING_LINK });
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [shown, setShown] = useState(false);
  const [degrees, setDegrees] = useState<string[]>([]);
  const [registrationNumber, setRegistrationNumber] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [done, setDone] = useState(false);

  useEffect(() => {
    if (!token) return;
    let open = true;
    api
      .post<{ valid?: boolean; name?: string; role?: string; expired?: boolean }>('/auth/validate-setup-token', { token })
      .then(({ data }) => {
        if (!open) return;
        if (data?.valid) setLink({ state: 'valid', name: data.name ?? '', role: data.role ?? '' });
        else
          setLink({
            state: 'invalid',
            message: data?.expired ? 'This setup link has expired. Please ask your admin to resend the invitation.' : 'This setup link is invalid.',
          });
      })
      .catch(() => open && setLink({ state: 'invalid', message: 'Failed to validate setup link. Please try again.' }));
    return () => {
      open = false;
    };
  }, [token]);

  useEffect(() => {
    if (!done) return;
    const id = setTimeout(() => void navigate('/login', { replace: true }), 3000);
    return () => clearTimeout(id);
  }, [done, navigate]);

  if (link.state === 'checking')
    return (
      <AuthBackground>
        <main className="flex min-h-dvh flex-col items-center justify-center gap-3 text-sm text-muted-foreground" role="status">
          <LoaderCircle className="h-8 w-8 animate-spin text-primary" aria-hidden="true" />
          Validating setup link...
        </main>
      </AuthBackground>
    );
  if (link.state === 'invalid') return <InvalidLink message={link.message} />;

  const isDoctor = link.role === 'doctor';
  const qualification = qualificationOf(degrees);
  const specialization = findDoctorSpecialization(qualification)?.specialization;
  const strength = setupStrength(password);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (running.current) return;
    if (password.length < 8) return setError('Password must be at least 8 characters');
    if (password !== confirm) return setError('Passwords do not match');
    if (!token) return setError('Invalid or missing setup link. Please ask your admin to resend the invitation.');
    running.current = true;
    setBusy(true);
    setError('');
    const body: Record<string, string> = { token, password };
    if (isDoctor) {
      const doctor = { qualification, degree: degreeLine(degrees).trim(), registrationNumber: registrationNumber.trim() };
      for (const [key, value] of Object.entries(doctor)) if (value) body[key] = value;
    }
    try {
      await api.post('/auth/setup-account', body);
      setDone(true);
    } catch (err) {
      setError(serviceError(err) ?? 'Setup failed. The link may have expired.');
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <CenteredAuthPage
      below={
        !done && (
          <p className="text-sm text-muted-foreground">
            Already have an account?{' '}
            <Link to="/login" className="font-semibold text-primary hover:underline">
              Sign in
            </Link>
          </p>
        )
      }
    >
      {done ? (
        <div className="flex flex-col items-center py-6 text-center" role="status">
          <span className="flex h-16 w-16 items-center justify-center rounded-full bg-success-light">
            <CircleCheckBig className="h-9 w-9 text-success" aria-hidden="true" />
          </span>
          <p className="mt-4 font-heading text-xl font-bold text-foreground">Account Ready!</p>
          <p className="mt-1 text-sm text-muted-foreground">Your password has been set. Redirecting to login...</p>
          <Link to="/login" className="mt-5 inline-flex h-11 items-center gap-2 rounded-lg bg-primary px-5 text-sm font-semibold text-primary-foreground hover:bg-primary/90">
            Sign In Now <ArrowRight className="h-4 w-4" aria-hidden="true" />
          </Link>
        </div>
      ) : (
        <form className="space-y-4" onSubmit={submit} noValidate>
          <div>
            <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{link.name ? `Welcome, ${link.name}!` : 'Set Up Your Account'}</h1>
            <p className="mt-1 text-sm text-muted-foreground">{invitedAs(link.role)}</p>
          </div>
          {error && <ErrorAlert>{error}</ErrorAlert>}
          <Field id="new-password" label="New Password">
            <PasswordInput
              id="new-password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
              placeholder="Min 8 chars, upper+lower+digit+special"
              autoComplete="new-password"
              shown={shown}
              onToggle={() => setShown((s) => !s)}
              autoFocus
            />
            {strength && (
              <StrengthBars strength={strength}>
                <ul className="mt-1.5 grid grid-cols-2 gap-x-3 gap-y-0.5 text-xs">
                  {SETUP_RULES.map((rule) => {
                    const met = rule.met(password);
                    return (
                      <li key={rule.label} className={`flex items-center gap-1 ${met ? 'text-green-600' : 'text-muted-foreground'}`}>
                        <Check className={`h-3 w-3 ${met ? '' : 'opacity-30'}`} aria-hidden="true" />
                        {rule.label}
                      </li>
                    );
                  })}
                </ul>
              </StrengthBars>
            )}
          </Field>
          <Field id="confirm-password" label="Confirm Password">
            <PasswordInput
              id="confirm-password"
              value={confirm}
              onChange={(e) => setConfirm(e.target.value)}
              placeholder="Re-enter your password"
              autoComplete="new-password"
              shown={shown}
              onToggle={() => setShown((s) => !s)}
            />
            <MatchHint password={password} confirm={confirm} />
          </Field>
          {isDoctor && (
            <fieldset className="space-y-4 rounded-xl border border-border p-4">
              <legend className="px-1 text-sm font-semibold text-foreground">Doctor Profile</legend>
              <Field id="degrees" label="Qualifications & Degrees">
                <DegreeChips id="degrees" chips={degrees} onChange={setDegrees} />
                <p className="text-xs text-muted-foreground">
                  {degrees.length ? `On prescription: ${degreeLine(degrees)}` : 'Select from list or type custom degrees, press Enter to add'}
                </p>
                {specialization && <p className="text-xs text-muted-foreground">Specialization: {specialization}</p>}
              </Field>
              <Field id="registration-number" label="Registration Number">
                <input
                  id="registration-number"
                  className={inputClass}
                  value={registrationNumber}
                  onChange={(e) => setRegistrationNumber(e.target.value)}
                  placeholder="e.g. MH-12345"
                  maxLength={50}
                />
                <p className="text-xs text-muted-foreground">Medical council registration number</p>
              </Field>
            </fieldset>
          )}
          <PrimaryButton type="submit" disabled={busy || !password || password !== confirm} busy={busy}>
            {busy ? 'Setting up...' : 'Set Password & Continue'}
          </PrimaryButton>
        </form>
      )}
    </CenteredAuthPage>
  );
}
