import { useState, type FormEvent } from 'react';
import { Eye, EyeOff, LogIn } from 'lucide-react';
import { errorText } from '../core/apiClient';
import { ErrorAlert, Field, inputClass, primaryButtonClass } from '../core/ui';
import { plainKioskPost } from './kioskClient';

/** Activates the kiosk with clinic credentials; hands the kiosk token up. */
export function KioskLogin({ onToken }: { onToken: (token: string) => void }) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError('');
    try {
      const reply = await plainKioskPost<{ token: string }>('/kiosk/login', { email, password });
      onToken(reply.token);
    } catch (err) {
      setError(errorText(err, 'Invalid credentials. Please try again.'));
      setBusy(false);
    }
  };

  return (
    <main className="flex min-h-dvh items-center justify-center bg-muted/60 p-4">
      <form onSubmit={(e) => void submit(e)} className="w-full max-w-md space-y-5 rounded-2xl border bg-card p-6 shadow-lg sm:p-8">
        <div className="space-y-1 text-center">
          <h1 className="font-heading text-2xl font-bold text-foreground">Kiosk Login</h1>
          <p className="text-sm text-muted-foreground">Sign in with your clinic credentials to activate the kiosk</p>
        </div>
        {error && <ErrorAlert>{error}</ErrorAlert>}
        <Field id="kiosk-email" label="Email">
          <input id="kiosk-email" type="email" autoComplete="username" autoFocus placeholder="Enter your email" className={inputClass} value={email} onChange={(e) => setEmail(e.target.value)} />
        </Field>
        <Field id="kiosk-password" label="Password">
          <div className="relative">
            <input id="kiosk-password" type={shown ? 'text' : 'password'} autoComplete="current-password" placeholder="Enter your password" className={`${inputClass} pr-11`} value={password} onChange={(e) => setPassword(e.target.value)} />
            <button type="button" className="absolute inset-y-0 right-0 flex w-11 items-center justify-center text-muted-foreground hover:text-foreground" aria-label={shown ? 'Hide password' : 'Show password'} onClick={() => setShown((s) => !s)}>
              {shown ? <EyeOff className="h-4 w-4" aria-hidden="true" /> : <Eye className="h-4 w-4" aria-hidden="true" />}
            </button>
          </div>
        </Field>
        <button type="submit" className={`${primaryButtonClass} w-full`} disabled={busy || !email || !password}>
          <LogIn className="h-4 w-4" aria-hidden="true" />
          {busy ? ' Signing in...' : ' Sign In'}
        </button>
        <p className="text-center text-xs text-muted-foreground">Contact your clinic administrator if you do not have credentials.</p>
      </form>
    </main>
  );
}
