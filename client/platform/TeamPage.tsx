import { CircleCheck, Crown, Plus, Search, TriangleAlert, X } from 'lucide-react';
import { useCallback, useEffect, useId, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { PasswordInput } from '../accounts/ui';
import { api, errorText } from '../core/apiClient';
import { Dialog, ErrorAlert, Field, PageHeading, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import {
  EDIT_ROLES,
  SYSTEM,
  addRoles,
  cornerNotice,
  defaultAddRole,
  editUserBody,
  leadChoices,
  newestOnly,
  orgBadge,
  roleBadge,
  roleTiles,
  visibleUsers,
  type EditState,
  type OrgOption,
  type PlatformUser,
} from './platformUsers';
import { roleLabel } from './orgs';

const TABS = ['Users', 'Performance', 'Bonuses'] as const;
const POLL_MS = 10_000;

export default function PlatformTeamPage() {
  const [tab, setTab] = useState<(typeof TABS)[number]>('Users');
  return (
    <div className="space-y-5">
      <div>
        <PageHeading>Team Management</PageHeading>
        <p className="mt-1 text-sm text-muted-foreground">Users, marketing performance, and bonus tracking</p>
      </div>
      <div role="tablist" aria-label="Team sections" className="flex gap-1 border-b">
        {TABS.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={tab === t}
            className={`-mb-px border-b-2 px-4 py-2 text-sm font-medium ${tab === t ? 'border-primary text-primary' : 'border-transparent text-muted-foreground hover:text-foreground'}`}
            onClick={() => setTab(t)}
          >
            {t}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={tab}>
        {tab === 'Users' ? <UsersTab /> : <p className="rounded-xl border bg-card p-8 text-center text-sm text-muted-foreground">{tab} reports are on their way.</p>}
      </div>
    </div>
  );
}

type Open = { kind: 'add' } | { kind: 'edit'; user: PlatformUser } | { kind: 'remove'; user: PlatformUser } | null;

function UsersTab() {
  const [users, setUsers] = useState<PlatformUser[] | null>(null);
  const [orgs, setOrgs] = useState<OrgOption[]>([]);
  const [selection, setSelection] = useState(SYSTEM);
  const [role, setRole] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<Open>(null);

  const load = useMemo(
    () =>
      newestOnly(
        () => api.get<PlatformUser[]>('/users').then(({ data }) => (Array.isArray(data) ? data : [])),
        (list) => setUsers(list),
      ),
    [],
  );
  const reload = useCallback(() => void load(), [load]);

  useEffect(() => {
    void load(() => {
      setUsers((u) => u ?? []);
      cornerNotice.error('Failed to load users');
    });
    api.get<OrgOption[]>('/orgs').then(
      ({ data }) => setOrgs(Array.isArray(data) ? data.map((o) => ({ id: o.id, name: o.name })) : []),
      () => setOrgs([]),
    );
    // The periodic reload is silent: a failure leaves the list as it is.
    const timer = setInterval(() => void load(), POLL_MS);
    return () => clearInterval(timer);
  }, [load]);

  const shown = visibleUsers(users ?? [], selection, role, search);
  const ofSelection = (users ?? []).filter((u) => u.orgId === selection);
  const sortedOrgs = [...orgs].sort((a, b) => a.name.localeCompare(b.name));

  const toggle = (u: PlatformUser) => {
    api.patch(`/users/${encodeURIComponent(u.id)}/status`, { isActive: !u.isActive }).then(reload, () => cornerNotice.error('Failed to update user status'));
  };

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-3">
        <label htmlFor="team-org" className="sr-only">
          Organization
        </label>
        <select
          id="team-org"
          className={`${inputClass} sm:w-80`}
          value={selection}
          onChange={(e) => {
            setSelection(e.target.value);
            setRole(null);
          }}
        >
          <option value={SYSTEM}>Dunmere Team (Internal)</option>
          {sortedOrgs.map((o) => (
            <option key={o.id} value={o.id}>
              {o.name}
            </option>
          ))}
        </select>
        <span className="hidden text-sm text-muted-foreground sm:inline">
          {ofSelection.length} {ofSelection.length === 1 ? 'user' : 'users'}
        </span>
        <button type="button" className={`${primaryButtonClass} ml-auto`} onClick={() => setOpen({ kind: 'add' })}>
          <Plus className="h-4 w-4" aria-hidden="true" /> Add User
        </button>
      </div>

      <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-5">
        {roleTiles(selection).map((r) =>
          users === null ? (
            <div key={r} className="h-20 animate-pulse rounded-xl bg-muted" />
          ) : (
            <button
              key={r}
              type="button"
              aria-pressed={role === r}
              className={`rounded-xl border bg-card p-4 text-left shadow-sm transition hover:border-primary/50 ${role === r ? 'border-primary ring-2 ring-primary/30' : ''}`}
              onClick={() => setRole((current) => (current === r ? null : r))}
            >
              <p className="text-2xl font-bold">{ofSelection.filter((u) => u.role === r).length}</p>
              <p className="text-xs font-medium text-muted-foreground">{roleLabel(r)}</p>
            </button>
          ),
        )}
      </div>

      <div className="flex flex-wrap items-center gap-2">
        <div className="relative w-full max-w-md">
          <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
          <input
            type="search"
            aria-label="Search users"
            className={`${inputClass} pl-9`}
            placeholder="Search by name or email..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        {role && (
          <span className={`inline-flex items-center gap-1 rounded-full px-2.5 py-1 text-xs font-semibold ${roleBadge(role)}`}>
            {roleLabel(role)}
            <button type="button" aria-label="Clear role filter" onClick={() => setRole(null)}>
              <X className="h-3 w-3" aria-hidden="true" />
            </button>
          </span>
        )}
      </div>

      {users === null ? (
        <div className="space-y-2" role="status" aria-label="Loading users">
          {[0, 1, 2].map((i) => (
            <div key={i} className="h-20 animate-pulse rounded-xl bg-muted" />
          ))}
        </div>
      ) : shown.length === 0 ? (
        <p className="rounded-xl border bg-card p-8 text-center text-sm text-muted-foreground">{search.trim() || role ? 'No users match your filters' : 'No users found'}</p>
      ) : (
        <ul className="space-y-2" aria-label="Users">
          {shown.map((u) => {
            const lead = u.role === 'marketing' && u.teamLeadId ? users.find((x) => x.id === u.teamLeadId) : undefined;
            return (
              <li key={u.id} className={`flex flex-wrap items-center gap-4 rounded-xl border bg-card p-4 shadow-sm ${u.isActive ? '' : 'opacity-60'}`} aria-label={u.name}>
                <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-primary/10 font-semibold text-primary" aria-hidden="true">
                  {u.name.charAt(0).toUpperCase()}
                </span>
                <div className="min-w-0 flex-1">
                  <p className="flex flex-wrap items-center gap-2 font-medium">
                    {u.name}
                    {u.mustChangePassword && <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">Pending setup</span>}
                    {u.role === 'marketing' && u.isTeamLead && (
                      <span className="inline-flex items-center gap-1 rounded-full bg-yellow-100 px-2 py-0.5 text-xs font-semibold text-yellow-800">
                        <Crown className="h-3 w-3" aria-hidden="true" /> Team Lead
                      </span>
                    )}
                  </p>
                  <p className="truncate text-sm text-muted-foreground">{u.email}</p>
                  {lead && <p className="text-xs text-muted-foreground">Reports to: {lead.name}</p>}
                </div>
                <div className="flex flex-wrap items-center gap-1.5">
                  <span className={`rounded-full px-2.5 py-0.5 text-xs font-semibold ${roleBadge(u.role)}`}>{roleLabel(u.role)}</span>
                  <span className="rounded-full bg-slate-100 px-2.5 py-0.5 text-xs font-semibold text-slate-700">{orgBadge(u.orgId, orgs)}</span>
                  <span className={`rounded-full px-2.5 py-0.5 text-xs font-semibold ${u.isActive ? 'bg-emerald-100 text-emerald-800' : 'bg-red-100 text-red-700'}`}>
                    {u.isActive ? 'Active' : 'Inactive'}
                  </span>
                </div>
                {u.role !== 'superadmin' && (
                  <div className="flex w-full gap-2 sm:w-auto">
                    <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => toggle(u)}>
                      {u.isActive ? 'Deactivate' : 'Activate'}
                    </button>
                    <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => setOpen({ kind: 'edit', user: u })}>
                      Edit
                    </button>
                    <button type="button" className={`${secondaryButtonClass} h-9 border-red-200 text-red-700 hover:bg-red-50`} onClick={() => setOpen({ kind: 'remove', user: u })}>
                      Remove
                    </button>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}

      {open?.kind === 'add' && <AddDialog selection={selection} onClose={() => setOpen(null)} onChanged={reload} />}
      {open?.kind === 'edit' && <EditDialog user={open.user} users={users ?? []} onClose={() => setOpen(null)} onChanged={reload} />}
      {open?.kind === 'remove' && <RemoveDialog user={open.user} onClose={() => setOpen(null)} onChanged={reload} />}
    </div>
  );
}

/** A dialog's action: busy flag, error and success texts, and the close that follows success. */
function useDialogAction(onClose: () => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const run = (call: () => Promise<unknown>, done: string, fallback: string, closeAfter: number, onChanged: () => void) => {
    setBusy(true);
    setError('');
    call().then(
      () => {
        setBusy(false);
        setSuccess(done);
        onChanged();
        timer.current = setTimeout(onClose, closeAfter);
      },
      (err: unknown) => {
        setBusy(false);
        setError(errorText(err, fallback));
      },
    );
  };
  return { busy, error, success, run };
}

function DialogShell({ title, onClose, children, danger }: { title: string; onClose: () => void; children: ReactNode; danger?: boolean }) {
  const titleId = useId();
  return (
    <Dialog titleId={titleId} onClose={onClose}>
      <h2 id={titleId} className={`flex items-center gap-2 font-heading text-lg font-semibold ${danger ? 'text-red-700' : ''}`}>
        {danger && <TriangleAlert className="h-5 w-5" aria-hidden="true" />}
        {title}
      </h2>
      {children}
    </Dialog>
  );
}

function Done({ children }: { children: ReactNode }) {
  return (
    <p role="status" className="flex items-center gap-2 rounded-lg border border-emerald-200 bg-emerald-50 px-3.5 py-3 text-sm text-emerald-800">
      <CircleCheck className="h-5 w-5 shrink-0" aria-hidden="true" /> {children}
    </p>
  );
}

function AddDialog({ selection, onClose, onChanged }: { selection: string; onClose: () => void; onChanged: () => void }) {
  const [form, setForm] = useState({ name: '', email: '', password: '', role: defaultAddRole(selection) });
  const { busy, error, success, run } = useDialogAction(onClose);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const call =
      selection === SYSTEM
        ? () => api.post('/users/invite', { ...form, clinicId: null })
        : () => api.post(`/orgs/${encodeURIComponent(selection)}/users/invite`, form);
    run(call, 'User created! They must change their password on first login.', 'Failed to add user', 2000, onChanged);
  };
  return (
    <DialogShell title="Add New User" onClose={onClose}>
      {success ? (
        <Done>{success}</Done>
      ) : (
        <form className="space-y-4" onSubmit={submit}>
          {error && <ErrorAlert>{error}</ErrorAlert>}
          <Field id="add-name" label="Full Name">
            <input id="add-name" required className={inputClass} placeholder="Full name" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
          </Field>
          <Field id="add-email" label="Email">
            <input id="add-email" required type="email" className={inputClass} value={form.email} onChange={(e) => setForm({ ...form, email: e.target.value })} />
          </Field>
          <Field id="add-password" label="Default Password" hint="User will change this on first login.">
            <PasswordInput
              id="add-password"
              required
              minLength={6}
              autoComplete="new-password"
              placeholder="Min 6 characters"
              value={form.password}
              onChange={(e) => setForm({ ...form, password: e.target.value })}
            />
          </Field>
          <Field id="add-role" label="Role">
            <select id="add-role" className={inputClass} value={form.role} onChange={(e) => setForm({ ...form, role: e.target.value })}>
              {addRoles(selection).map((r) => (
                <option key={r.value} value={r.value}>
                  {r.label}
                </option>
              ))}
            </select>
          </Field>
          <div className="flex gap-2">
            <button type="submit" className={primaryButtonClass} disabled={busy}>
              {busy ? 'Adding...' : 'Add User'}
            </button>
            <button type="button" className={secondaryButtonClass} onClick={onClose}>
              Cancel
            </button>
          </div>
        </form>
      )}
    </DialogShell>
  );
}

function EditDialog({ user, users, onClose, onChanged }: { user: PlatformUser; users: PlatformUser[]; onClose: () => void; onChanged: () => void }) {
  const [edit, setEdit] = useState<EditState>({ role: user.role, isTeamLead: user.isTeamLead === true, teamLeadId: user.teamLeadId ?? '' });
  const { busy, error, success, run } = useDialogAction(onClose);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    run(() => api.patch(`/users/${encodeURIComponent(user.id)}`, editUserBody(edit)), 'User updated successfully.', 'Failed to update user', 1500, onChanged);
  };
  return (
    <DialogShell title="Edit User" onClose={onClose}>
      {success ? (
        <Done>{success}</Done>
      ) : (
        <form className="space-y-4" onSubmit={submit}>
          <p className="text-sm text-muted-foreground">
            Editing <span className="font-medium text-foreground">{user.name}</span> ({user.email})
          </p>
          {error && <ErrorAlert>{error}</ErrorAlert>}
          <Field id="edit-role" label="Role">
            <select id="edit-role" className={inputClass} value={edit.role} onChange={(e) => setEdit({ ...edit, role: e.target.value })}>
              {EDIT_ROLES.map((r) => (
                <option key={r.value} value={r.value}>
                  {r.label}
                </option>
              ))}
            </select>
          </Field>
          {edit.role === 'marketing' && (
            <>
              <label className="flex items-center gap-2 text-sm">
                <input type="checkbox" checked={edit.isTeamLead} onChange={(e) => setEdit({ ...edit, isTeamLead: e.target.checked, teamLeadId: e.target.checked ? '' : edit.teamLeadId })} />
                Team Lead
              </label>
              {!edit.isTeamLead && (
                <Field id="edit-lead" label="Reports to">
                  <select id="edit-lead" className={inputClass} value={edit.teamLeadId} onChange={(e) => setEdit({ ...edit, teamLeadId: e.target.value })}>
                    <option value="">No team lead</option>
                    {leadChoices(users, user.id).map((l) => (
                      <option key={l.id} value={l.id}>
                        {l.name}
                      </option>
                    ))}
                  </select>
                </Field>
              )}
            </>
          )}
          <div className="flex gap-2">
            <button type="submit" className={primaryButtonClass} disabled={busy}>
              {busy ? 'Saving...' : 'Save Changes'}
            </button>
            <button type="button" className={secondaryButtonClass} onClick={onClose}>
              Cancel
            </button>
          </div>
        </form>
      )}
    </DialogShell>
  );
}

function RemoveDialog({ user, onClose, onChanged }: { user: PlatformUser; onClose: () => void; onChanged: () => void }) {
  const { busy, error, success, run } = useDialogAction(onClose);
  return (
    <DialogShell title="Remove User" onClose={onClose} danger>
      {success ? (
        <Done>{success}</Done>
      ) : (
        <>
          <p className="text-sm">
            Are you sure you want to permanently remove <span className="font-medium">{user.name}</span> ({user.email})?
          </p>
          <p className="text-sm text-muted-foreground">This action cannot be undone.</p>
          {error && <ErrorAlert>{error}</ErrorAlert>}
          <div className="flex gap-2">
            <button
              type="button"
              className="inline-flex h-10 items-center justify-center rounded-lg bg-red-600 px-4 text-sm font-semibold text-white hover:bg-red-700 disabled:opacity-50"
              disabled={busy}
              onClick={() => run(() => api.delete(`/users/${encodeURIComponent(user.id)}`), 'User removed.', 'Failed to delete user', 1500, onChanged)}
            >
              {busy ? 'Removing...' : 'Remove User'}
            </button>
            <button type="button" className={secondaryButtonClass} onClick={onClose}>
              Cancel
            </button>
          </div>
        </>
      )}
    </DialogShell>
  );
}
