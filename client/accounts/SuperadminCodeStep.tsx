// The second step of a platform operator's sign-in: the code mailed to them. Only operators ever
// see it, so it is a module of its own, fetched when the service asks for a code: the sign-in
// form everybody else uses does not carry it.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { ArrowLeft, CircleCheckBig, ShieldCheck } from 'lucide-react';
import { api, serviceError } from '../core/apiClient';
import { useSession } from '../core/session';
import { emptyCode, formatCountdown, maskEmail } from './authText';
import { OtpBoxes, type OtpBoxesHandle } from './OtpBoxes';
import { ErrorAlert, PrimaryButton } from './ui';
import { useCountdown } from './useCountdown';

const CODE_LIFETIME = 600;
const RESEND_COOLDOWN = 60;

export default function SuperadminCodeStep({ email, slide, onBack }: { email: string; slide: string; onBack: () => void }) {
  const { verifySuperadminOtp } = useSession();
  const [digits, setDigits] = useState(emptyCode);
  const [lifetime, restartLifetime] = useCountdown(CODE_LIFETIME);
  const [cooldown, restartCooldown] = useCountdown(RESEND_COOLDOWN);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [resending, setResending] = useState(false);
  const [verified, setVerified] = useState(false);
  const boxes = useRef<OtpBoxesHandle>(null);

  useEffect(() => {
    const id = setTimeout(() => boxes.current?.focus(0), 300);
    return () => clearTimeout(id);
  }, []);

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
      await verifySuperadminOtp(email, code);
      // The session has moved on to the workspace; this shows only if the page lingers.
      setVerified(true);
    } catch (err) {
      setError(serviceError(err) ?? (err instanceof Error && err.message ? err.message : 'Verification failed'));
      setDigits(emptyCode());
      boxes.current?.focus(0);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const resend = async () => {
    if (resending || cooldown > 0) return;
    setResending(true);
    try {
      await api.post('/auth/resend-superadmin-otp', { email });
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

  if (verified)
    return (
      <div className="flex flex-col items-center py-8 text-center animate-step-forward" role="status">
        <span className="flex h-16 w-16 items-center justify-center rounded-full bg-success-light">
          <CircleCheckBig className="h-9 w-9 text-success" aria-hidden="true" />
        </span>
        <p className="mt-4 font-heading text-xl font-bold text-foreground">Verified</p>
        <p className="mt-1 text-sm text-muted-foreground">Redirecting to dashboard...</p>
      </div>
    );

  const resendLabel = resending ? 'Sending...' : cooldown > 0 ? `Resend in ${cooldown}s` : 'Resend code';
  return (
    <div className={slide}>
      <button type="button" onClick={onBack} className="-ml-1 inline-flex items-center gap-1 rounded-md px-1 text-sm font-medium text-muted-foreground hover:text-foreground">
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
        Enter the 6-digit code sent to <span className="font-medium text-foreground">{maskEmail(email)}</span>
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
  );
}
