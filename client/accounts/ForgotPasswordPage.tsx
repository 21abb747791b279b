import { Fragment, useEffect, useRef, useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import { ArrowLeft, Check, CircleCheckBig } from 'lucide-react';
import { api, serviceError } from '../core/apiClient';
import { CenteredAuthPage } from './AuthFrame';
import { emptyCode, maskEmail, recoveryStrength } from './authText';
import { OtpBoxes, type OtpBoxesHandle } from './OtpBoxes';
import { ErrorAlert, Field, MatchHint, PasswordInput, PrimaryButton, StrengthBars, inputClass } from './ui';
import { useCountdown } from './useCountdown';

type Step = 'email' | 'otp' | 'password';
const STAGES: Array<{ step: Step; label: string }> = [
  { step: 'email', label: 'Email' },
  { step: 'otp', label: 'Verify' },
  { step: 'password', label: 'Reset' },
];

function StageIndicator({ step }: { step: Step }) {
  const current = STAGES.findIndex((s) => s.step === step);
  return (
    <ol className="mb-6 flex items-center justify-center gap-2" aria-label="Progress">
      {STAGES.map((s, i) => {
        const done = i < current;
        const active = i === current;
        return (
          <Fragment key={s.step}>
            {i > 0 && <li aria-hidden="true" className={`h-0.5 w-6 rounded-full ${i <= current ? 'bg-success' : 'bg-border'}`} />}
            <li className="flex items-center gap-1.5" aria-current={active ? 'step' : undefined}>
              <span
                className={`flex h-7 w-7 items-center justify-center rounded-full text-xs font-bold ${
                  done ? 'bg-success text-white' : active ? 'bg-primary text-primary-foreground' : 'bg-muted text-muted-foreground'
                }`}
              >
                {done ? <Check className="h-4 w-4" aria-hidden="true" /> : i + 1}
              </span>
              <span className={`hidden text-xs font-medium sm:inline ${done ? 'text-success' : active ? 'text-primary' : 'text-muted-foreground'}`}>
                {s.label}
              </span>
            </li>
          </Fragment>
        );
      })}
    </ol>
  );
}

export default function ForgotPasswordPage() {
  const navigate = useNavigate();
  const [step, setStep] = useState<Step>('email');
  const [email, setEmail] = useState('');
  const [digits, setDigits] = useState(emptyCode);
  const [resetToken, setResetToken] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [shown, setShown] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [done, setDone] = useState(false);
  const [cooldown, restartCooldown] = useCountdown(0);
  const [resending, setResending] = useState(false);
  const boxes = useRef<OtpBoxesHandle>(null);

  useEffect(() => {
    if (!done) return;
    const id = setTimeout(() => void navigate('/login', { replace: true }), 2000);
    return () => clearTimeout(id);
  }, [done, navigate]);

  /** Runs one service step with the busy flag and the re-entry guard. */
  const guarded = async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const sendCode = (e: FormEvent) => {
    e.preventDefault();
    void guarded(async () => {
      try {
        await api.post('/auth/forgot-password', { email: email.trim() });
        setDigits(emptyCode());
        setStep('otp');
        restartCooldown(60);
      } catch (err) {
        setError(serviceError(err) ?? 'Failed to send OTP. Please try again.');
      }
    });
  };

  const verify = (e: FormEvent) => {
    e.preventDefault();
    if (digits.join('').length !== 6) return;
    void guarded(async () => {
      try {
        const res = await api.post<{ resetToken?: string }>('/auth/verify-otp', { email: email.trim(), otp: digits.join('') });
        setResetToken(res.data?.resetToken ?? '');
        setStep('password');
      } catch (err) {
        setError(serviceError(err) ?? 'Invalid OTP. Please try again.');
        setDigits(emptyCode());
        setTimeout(() => boxes.current?.focus(0), 100);
      }
    });
  };

  const resend = async () => {
    if (resending || cooldown > 0) return;
    setResending(true);
    try {
      await api.post('/auth/forgot-password', { email: email.trim() });
      restartCooldown(60);
      setDigits(emptyCode());
      setError('');
      boxes.current?.focus(0);
    } catch (err) {
      setError(serviceError(err) ?? 'Failed to resend code');
    } finally {
      setResending(false);
    }
  };

  const reset = (e: FormEvent) => {
    e.preventDefault();
    if (running.current) return;
    if (password.length < 8) return setError('Password must be at least 8 characters');
    if (password !== confirm) return setError('Passwords do not match');
    void guarded(async () => {
      try {
        await api.post('/auth/reset-with-token', { resetToken, newPassword: password });
        setDone(true);
      } catch (err) {
        setError(serviceError(err) ?? 'Failed to reset password. Please start over.');
      }
    });
  };

  const strength = recoveryStrength(password);
  const resendLabel = resending ? 'Sending...' : cooldown > 0 ? `Resend in ${cooldown}s` : 'Resend code';

  let body;
  if (done) {
    body = (
      <div className="flex flex-col items-center py-6 text-center" role="status">
        <span className="flex h-16 w-16 items-center justify-center rounded-full bg-success-light">
          <CircleCheckBig className="h-9 w-9 text-success" aria-hidden="true" />
        </span>
        <p className="mt-4 font-heading text-xl font-bold text-foreground">Password Reset Successful</p>
        <p className="mt-1 text-sm text-muted-foreground">Redirecting to login...</p>
      </div>
    );
  } else if (step === 'email') {
    body = (
      <form key="email" className="animate-step-forward space-y-4" onSubmit={sendCode} noValidate>
        <div>
          <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Forgot Password</h1>
          <p className="mt-1 text-sm text-muted-foreground">Enter your email to receive a verification code</p>
        </div>
        {error && (
          <ErrorAlert>
            <p>{error}</p>
          </ErrorAlert>
        )}
        <Field id="email" label="Email address">
          <input
            id="email"
            type="email"
            className={inputClass}
            value={email}
            onChange={(e) => setEmail(e.target.value)}
            placeholder="Enter your registered email"
            autoComplete="email"
            autoFocus
          />
        </Field>
        <PrimaryButton type="submit" disabled={busy || !email.trim()} busy={busy}>
          {busy ? 'Sending OTP...' : 'Send Verification Code'}
        </PrimaryButton>
      </form>
    );
  } else if (step === 'otp') {
    body = (
      <form key="otp" className="animate-step-forward space-y-4" onSubmit={verify} noValidate>
        <div className="text-center">
          <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Enter Verification Code</h1>
          <p className="mt-1 text-sm text-muted-foreground">
            Code sent to <span className="font-medium text-foreground">{maskEmail(email.trim())}</span>
          </p>
        </div>
        {error && (
          <ErrorAlert>
            <p>{error}</p>
          </ErrorAlert>
        )}
        <OtpBoxes ref={boxes} digits={digits} onChange={setDigits} pasteMode="from-start" disabled={busy} invalid={!!error} />
        <PrimaryButton type="submit" disabled={busy || digits.join('').length !== 6} busy={busy}>
          {busy ? 'Verifying...' : 'Verify Code'}
        </PrimaryButton>
        <div className="flex items-center justify-between text-sm">
          <button
            type="button"
            onClick={() => {
              setStep('email');
              setDigits(emptyCode());
              setError('');
            }}
            className="font-medium text-muted-foreground hover:text-foreground"
          >
            Change email
          </button>
          <button
            type="button"
            onClick={resend}
            disabled={resendLabel !== 'Resend code'}
            className="font-medium text-primary hover:underline disabled:cursor-not-allowed disabled:text-muted-foreground disabled:no-underline"
          >
            {resendLabel}
          </button>
        </div>
      </form>
    );
  } else {
    body = (
      <form key="password" className="animate-step-forward space-y-4" onSubmit={reset} noValidate>
        <div>
          <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Create New Password</h1>
          <p className="mt-1 text-sm text-muted-foreground">Choose a strong password for your account</p>
        </div>
        {error && (
          <ErrorAlert>
            <p>{error}</p>
          </ErrorAlert>
        )}
        <Field id="new-password" label="New Password">
          <PasswordInput
            id="new-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            placeholder="Minimum 8 characters"
            autoComplete="new-password"
            shown={shown}
            onToggle={() => setShown((s) => !s)}
            autoFocus
          />
          {strength && <StrengthBars strength={strength} />}
        </Field>
        <Field id="confirm-password" label="Confirm Password">
          <input
            id="confirm-password"
            type={shown ? 'text' : 'password'}
            className={inputClass}
            value={confirm}
            onChange={(e) => setConfirm(e.target.value)}
            placeholder="Re-enter new password"
            autoComplete="new-password"
          />
          <MatchHint password={password} confirm={confirm} />
        </Field>
        <PrimaryButton type="submit" disabled={busy} busy={busy}>
          {busy ? 'Resetting...' : 'Reset Password'}
        </PrimaryButton>
      </form>
    );
  }

  return (
    <CenteredAuthPage
      below={
        <Link to="/login" className="inline-flex items-center gap-1.5 text-sm font-medium text-muted-foreground hover:text-foreground">
          <ArrowLeft className="h-4 w-4" aria-hidden="true" />
          Back to login
        </Link>
      }
    >
      {!done && <StageIndicator step={step} />}
      {body}
    </CenteredAuthPage>
  );
}
