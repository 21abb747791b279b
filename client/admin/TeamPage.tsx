import { KeyRound, Plus, Search, Trash2, UserCheck, UserX, Users } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { PasswordInput } from '../accounts/ui';
import { api, errorText } from '../core/apiClient';
import { notices } from '../core/notices';
import { useRealtime, useRealtimeEvent } from '../core/RealtimeProvider';
import { Dialog, ErrorAlert, Field, PageHeading, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { TEAM_ROLES, filterMembers, inviteBody, memberCount, mobileInput, roleBadge, type InviteForm, type TeamMember } from './teamMembers';

const POLL_MS = 15_000;
const EMPTY_FORM: InviteForm = { name: '', email: '', phone: '', role: 'doctor' };

type Open = { kind: 'add' } | { kind: 'reset'; user: TeamMember } | { kind: 'remove'; user: TeamMember } | null;

function Success({ children }: { children: ReactNode }) {
  return (
    <p role="status" className="rounded-lg border border-emerald-200 bg-emerald-50 px-3.5 py-3 text-sm text-emerald-800">
      {children}
    </p>
  );
}

/** The end of each dialog: the error or the success of its action, its action button(s) and "Cancel". */
function DialogOutcome({ error, success, onCancel, children }: { error: string; success: string; onCancel: () => void; children: ReactNode }) {
  return (
    <>
      {error && <ErrorAlert>{error}</ErrorAlert>}
      {success && <Success>{success}</Success>}
      <div className="flex gap-2">
        {children}
        <button type="button" className={secondaryButtonClass} onClick={onCancel}>
          Cancel
        </button>
      </div>
    </>
  );
}

export default function TeamPage() {
  const [members, setMembers] = useState<TeamMember[]>([]);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<Open>(null);
  const [form, setForm] = useState<InviteForm>(EMPTY_FORM);
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const closeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const { isConnected } = useRealtime();

  const load = useCallback(() => {
    api.get<TeamMember[]>('/users').then(
      ({ data }) => {
        setMembers(Array.isArray(data) ? data : []);
        setLoading(false);
      },
      () => {
        setLoading(false);
        notices.error('Failed to load team members');
      },
    );
  }, []);

  useEffect(load, [load]);
  useRealtimeEvent('usersUpdated', () => load());
  useEffect(() => {
    if (isConnected) return;
    const timer = setInterval(load, POLL_MS);
    return () => clearInterval(timer);
  }, [isConnected, load]);
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const close = () => {
    clearTimeout(closeTimer.current);
    setOpen(null);
    setForm(EMPTY_FORM);
    setPassword('');
    setBusy(false);
    setError('');
    setSuccess('');
  };

  /** Runs a dialog's call: success shows its text, reloads the list and closes after `closeMs`. */
  const run = async (call: () => Promise<unknown>, done: string, fallback: string, closeMs: number) => {
    setBusy(true);
    setError('');
    try {
      await call();
      setSuccess(done);
      load();
      closeTimer.current = setTimeout(close, closeMs);
    } catch (err) {
      setError(errorText(err, fallback));
    } finally {
      setBusy(false);
    }
  };

  const submitInvite = (e: FormEvent) => {
    e.preventDefault();
    const checked = inviteBody(form);
    if (!checked.ok) return setError(checked.error);
    void run(() => api.post('/users/invite', checked.body), "Invitation sent! They'll receive an email to set up their account.", 'Failed to add user', 2000);
  };

  const submitReset = (e: FormEvent, user: TeamMember) => {
    e.preventDefault();
    if (password.length < 6) return setError('Password must be at least 6 characters');
    void run(() => api.post('/auth/reset-password', { userId: user.id, newPassword: password }), 'Password reset! User will be prompted to change it on next login.', 'Failed to reset password', 2000);
  };

  const toggle = async (user: TeamMember) => {
    const verb = user.isActive ? 'deactivate' : 'activate';
    try {
      await api.patch(`/users/${encodeURIComponent(user.id)}/status`, { isActive: !user.isActive });
      notices.success(`${user.name} ${verb}d successfully`);
      load();
    } catch {
      notices.error(`Failed to ${verb} ${user.name}`);
    }
  };

  const shown = filterMembers(members, search);

  return (
    <section className="mx-auto max-w-5xl space-y-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div>
          <PageHeading>
            <Users className="mr-2 inline h-6 w-6 text-primary" aria-hidden="true" /> Team Management
          </PageHeading>
          <p className="text-sm text-muted-foreground">{memberCount(members.length)}</p>
        </div>
        <button type="button" className={primaryButtonClass} onClick={() => setOpen({ kind: 'add' })}>
          <Plus className="h-4 w-4" aria-hidden="true" /> Add User
        </button>
      </div>

      <div className="relative max-w-md">
        <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
        <input aria-label="Search team" className={`${inputClass} pl-9`} placeholder="Search by name, email, or role..." value={search} onChange={(e) => setSearch(e.target.value)} />
      </div>

      {loading ? (
        <p className="rounded-xl border bg-card p-10 text-center text-sm text-muted-foreground">Loading team members...</p>
      ) : shown.length === 0 ? (
        <p className="rounded-xl border bg-card p-10 text-center text-sm text-muted-foreground">{search ? 'No users match your search' : 'No team members yet. Add your first user!'}</p>
      ) : (
        <ul className="grid gap-3 md:grid-cols-2">
          {shown.map((u) => {
            const badge = roleBadge(u.role);
            return (
              <li key={u.id} aria-label={u.name} className={`rounded-xl border bg-card p-4 shadow-sm ${u.isActive ? '' : 'opacity-60'}`}>
                <div className="flex items-start gap-3">
                  <span aria-hidden="true" className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-primary/10 font-semibold text-primary">
                    {u.name.charAt(0).toUpperCase()}
                  </span>
                  <div className="min-w-0 flex-1 space-y-1">
                    <div className="flex flex-wrap items-center gap-2">
                      <span className="font-semibold text-foreground">{u.name}</span>
                      {u.mustChangePassword && <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">Pending setup</span>}
                    </div>
                    <p className="truncate text-sm text-muted-foreground">{u.email}</p>
                    <div className="flex flex-wrap gap-2">
                      <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${badge.tone}`}>{badge.label}</span>
                      <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${u.isActive ? 'bg-emerald-100 text-emerald-800' : 'bg-muted text-muted-foreground'}`}>
                        {u.isActive ? 'Active' : 'Inactive'}
                      </span>
                    </div>
                  </div>
                </div>
                <div className="mt-3 flex flex-wrap gap-2 border-t pt-3">
                  <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => void toggle(u)}>
                    {u.isActive ? <UserX className="h-4 w-4" aria-hidden="true" /> : <UserCheck className="h-4 w-4" aria-hidden="true" />}
                    {u.isActive ? ' Deactivate' : ' Activate'}
                  </button>
                  <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => setOpen({ kind: 'reset', user: u })}>
                    <KeyRound className="h-4 w-4" aria-hidden="true" /> Reset Password
                  </button>
                  <button type="button" className={`${secondaryButtonClass} h-9 border-red-200 text-red-700 hover:bg-red-50`} onClick={() => setOpen({ kind: 'remove', user: u })}>
                    <Trash2 className="h-4 w-4" aria-hidden="true" /> Remove
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}

      {open?.kind === 'add' && (
        <Dialog titleId="add-user-title" onClose={close}>
          <h2 id="add-user-title" className="font-heading text-lg font-semibold">
            <Plus className="mr-1 inline h-5 w-5" aria-hidden="true" /> Add New User
          </h2>
          <form className="space-y-4" onSubmit={submitInvite}>
            <Field id="invite-name" label="Full Name">
              <input id="invite-name" required className={inputClass} placeholder="Dr. Kavita Joshi" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
            </Field>
            <Field id="invite-email" label="Email">
              <input id="invite-email" type="email" required className={inputClass} placeholder="kavita@clinic.in" value={form.email} onChange={(e) => setForm({ ...form, email: e.target.value })} />
            </Field>
            <Field
              id="invite-phone"
              label={
                <>
                  Mobile Number <span className="font-normal text-muted-foreground">(optional)</span>
                </>
              }
              hint="They can use this to sign in. A setup email will be sent to their email address."
            >
              <input id="invite-phone" type="tel" inputMode="numeric" className={inputClass} placeholder="9876543210" value={form.phone} onChange={(e) => setForm({ ...form, phone: mobileInput(e.target.value) })} />
            </Field>
            <Field id="invite-role" label="Role">
              <select id="invite-role" className={inputClass} value={form.role} onChange={(e) => setForm({ ...form, role: e.target.value as InviteForm['role'] })}>
                {TEAM_ROLES.map((r) => (
                  <option key={r.value} value={r.value}>
                    {r.label}
                  </option>
                ))}
              </select>
            </Field>
            <DialogOutcome error={error} success={success} onCancel={close}>
              <button type="submit" disabled={busy || !!success} className={`${primaryButtonClass} flex-1`}>
                {busy ? 'Adding...' : 'Add User'}
              </button>
            </DialogOutcome>
          </form>
        </Dialog>
      )}

      {open?.kind === 'reset' && (
        <Dialog titleId="reset-title" onClose={close}>
          <h2 id="reset-title" className="font-heading text-lg font-semibold">
            <KeyRound className="mr-1 inline h-5 w-5" aria-hidden="true" /> Reset Password
          </h2>
          <p className="text-sm text-muted-foreground">{`Resetting password for ${open.user.name} (${open.user.email})`}</p>
          <form className="space-y-4" onSubmit={(e) => submitReset(e, open.user)}>
            <Field id="reset-password" label="New Password" hint="The user will be required to change this on next login.">
              <PasswordInput
                id="reset-password"
                required
                minLength={6}
                autoComplete="new-password"
                placeholder="Minimum 6 characters"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            </Field>
            <DialogOutcome error={error} success={success} onCancel={close}>
              <button type="submit" disabled={busy || !!success} className={`${primaryButtonClass} flex-1`}>
                {busy ? 'Resetting...' : 'Reset Password'}
              </button>
            </DialogOutcome>
          </form>
        </Dialog>
      )}

      {open?.kind === 'remove' && (
        <Dialog titleId="remove-title" onClose={close}>
          <h2 id="remove-title" className="font-heading text-lg font-semibold text-red-700">
            <Trash2 className="mr-1 inline h-5 w-5" aria-hidden="true" /> Remove User
          </h2>
          <p className="text-sm text-foreground">{`Are you sure you want to permanently remove ${open.user.name} (${open.user.email})?`}</p>
          <p className="text-sm text-muted-foreground">This action cannot be undone. Consider deactivating instead if you may need to restore access later.</p>
          <DialogOutcome error={error} success={success} onCancel={close}>
            <button
              type="button"
              disabled={busy || !!success}
              onClick={() => void run(() => api.delete(`/users/${encodeURIComponent(open.user.id)}`), 'User removed successfully.', 'Failed to delete user', 1500)}
              className="inline-flex h-11 flex-1 items-center justify-center rounded-lg bg-red-600 px-4 text-sm font-semibold text-white hover:bg-red-700 disabled:cursor-not-allowed disabled:opacity-60"
            >
              {busy ? 'Removing...' : 'Remove User'}
            </button>
          </DialogOutcome>
        </Dialog>
      )}
    </section>
  );
}
