import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { CircleCheckBig, KeyRound } from 'lucide-react';
import { api, serviceError } from '../core/apiClient';
import { homeRoute } from '../core/roles';
import { useSession } from '../core/session';
import { CenteredAuthPage } from './AuthFrame';
import { changeStrength, toneText } from './authText';
import { ErrorAlert, Field, PasswordInput, PrimaryButton, inputClass } from './ui';

export default function ChangePasswordPage() {
  const { user, updateUser, logout } = useSession();
  const navigate = useNavigate();
  const forced = !!user?.mustChangePassword;
  // The mode is fixed when the page opens: clearing the flag on success must not flip the texts.
  const [forcedMode] = useState(forced);
  const isForced = forcedMode || forced;

  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [success, setSuccess] = useState(false);

  useEffect(() => {
    if (!success) return;
    if (isForced) {
      const id = setTimeout(() => void navigate(homeRoute(user?.role) ?? '/doctor/dashboard'), 1500);
      return () => clearTimeout(id);
    }
    const id = setTimeout(() => {
      setSuccess(false);
      setCurrent('');
      setNext('');
      setConfirm('');
    }, 2000);
    return () => clearTimeout(id);
  }, [success, isForced, navigate, user?.role]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (running.current) return;
    if (next !== confirm) return setError('New passwords do not match');
    if (next.length < 8) return setError('Password must be at least 8 characters');
    if (next === current) return setError('New password must be different from current password');
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await api.post('/auth/change-password', { currentPassword: current, newPassword: next });
      setSuccess(true);
      if (isForced) updateUser({ mustChangePassword: false });
    } catch (err) {
      setError(serviceError(err) ?? 'Failed to change password');
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const strength = changeStrength(next);

  return (
    <CenteredAuthPage
      below={
        isForced && !success ? (
          <button type="button" onClick={logout} className="text-sm font-medium text-muted-foreground underline-offset-2 hover:text-foreground hover:underline">
            Sign out instead
          </button>
        ) : undefined
      }
    >
      {success ? (
        <div className="flex flex-col items-center py-6 text-center" role="status">
          <span className="flex h-16 w-16 items-center justify-center rounded-full bg-success-light">
            <CircleCheckBig className="h-9 w-9 text-success" aria-hidden="true" />
          </span>
          <p className="mt-4 font-heading text-lg font-bold text-foreground">Password changed successfully!</p>
          {isForced && <p className="mt-1 text-sm text-muted-foreground">Redirecting to dashboard...</p>}
        </div>
      ) : (
        <form className="space-y-4" onSubmit={submit} noValidate>
          <div className="flex items-start gap-3">
            <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-primary/10">
              <KeyRound className="h-5 w-5 text-primary" aria-hidden="true" />
            </span>
            <div>
              <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">
                {isForced ? 'Set Your Password' : 'Change Password'}
              </h1>
              <p className="mt-0.5 text-sm text-muted-foreground">
                {isForced ? 'Welcome! Please set a new password to continue.' : 'Update your account password'}
              </p>
            </div>
          </div>
          {error && (
            <ErrorAlert>
              <p>{error}</p>
            </ErrorAlert>
          )}
          <Field id="current-password" label={isForced ? 'Default Password (shared by admin)' : 'Current Password'}>
            <PasswordInput
              id="current-password"
              value={current}
              onChange={(e) => setCurrent(e.target.value)}
              placeholder={isForced ? 'Enter default password' : 'Enter current password'}
              autoComplete="current-password"
              autoFocus
            />
          </Field>
          <Field id="new-password" label="New Password">
            <PasswordInput
              id="new-password"
              value={next}
              onChange={(e) => setNext(e.target.value)}
              placeholder="Min 8 chars, upper+lower+digit+special"
              autoComplete="new-password"
            />
            {strength && (
              <p className={`text-xs font-medium ${toneText[strength.tone]}`}>Strength: {strength.label}</p>
            )}
          </Field>
          <Field id="confirm-password" label="Confirm New Password">
            <input
              id="confirm-password"
              type="password"
              className={inputClass}
              value={confirm}
              onChange={(e) => setConfirm(e.target.value)}
              placeholder="Confirm new password"
              autoComplete="new-password"
            />
            {confirm && confirm !== next && <p className="text-xs font-medium text-red-600">Passwords do not match</p>}
          </Field>
          <div className="flex gap-3 pt-1">
            {!isForced && (
              <button
                type="button"
                onClick={() => void navigate(-1)}
                className="h-11 flex-1 rounded-lg border bg-white px-4 text-sm font-semibold text-foreground hover:bg-muted"
              >
                Cancel
              </button>
            )}
            <div className="flex-1">
              <PrimaryButton type="submit" disabled={busy} busy={busy}>
                {busy ? 'Updating...' : 'Update Password'}
              </PrimaryButton>
            </div>
          </div>
        </form>
      )}
    </CenteredAuthPage>
  );
}
