import { ArrowLeft, Building2, KeyRound, Pencil, Plus, Trash2, Users, X } from 'lucide-react';
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { useNavigate, useParams } from 'react-router';
import { PasswordInput } from '../accounts/ui';
import { api, errorText } from '../core/apiClient';
import { Card, ErrorAlert, Field, RetryAlert, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { StatusPill } from './StatusPill';
import {
  LANGUAGES,
  deletionLines,
  editBody,
  editFormOf,
  orgRolePill,
  roleLabel,
  type DeletionSummary,
  type EditForm,
  type OrgRecord,
  type OrgUser,
} from './orgs';

const rupees = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 0 });
const EMPTY_INVITE = { name: '', email: '', password: '', role: 'admin' };

type Deletion = { summary: DeletionSummary | null; failed: boolean; typed: string; running: boolean; error: string };

function Detail({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <p className="text-sm">
      <span className="font-medium text-muted-foreground">{label}</span> <span className="text-foreground">{children}</span>
    </p>
  );
}

export default function OrgDetailPage() {
  const { orgId = '' } = useParams();
  const navigate = useNavigate();
  const path = `/orgs/${encodeURIComponent(orgId)}`;
  const [org, setOrg] = useState<OrgRecord | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [users, setUsers] = useState<OrgUser[]>([]);
  const [edit, setEdit] = useState<EditForm | null>(null);
  const [saving, setSaving] = useState(false);
  const [editError, setEditError] = useState('');
  const [inviteOpen, setInviteOpen] = useState(false);
  const [invite, setInvite] = useState(EMPTY_INVITE);
  const [inviting, setInviting] = useState(false);
  const [inviteError, setInviteError] = useState('');
  const [deletion, setDeletion] = useState<Deletion | null>(null);

  const loadUsers = useCallback(() => {
    api.get<OrgUser[]>(`${path}/users`).then(
      ({ data }) => setUsers(Array.isArray(data) ? data : []),
      () => setUsers([]),
    );
  }, [path]);

  useEffect(() => {
    api.get<OrgRecord>(path).then(
      ({ data }) => setOrg(data),
      () => setLoadFailed(true),
    );
    loadUsers();
  }, [path, loadUsers]);

  const loadSummary = () => {
    setDeletion((d) => (d ? { ...d, summary: null, failed: false } : d));
    api.get<DeletionSummary>(`${path}/delete-precheck`).then(
      ({ data }) => setDeletion((d) => (d ? { ...d, summary: data, failed: false } : d)),
      // Counts that could not be read are not zeros: the card says so and keeps the delete shut.
      () => setDeletion((d) => (d ? { ...d, failed: true } : d)),
    );
  };

  const openDeletion = () => {
    setDeletion({ summary: null, failed: false, typed: '', running: false, error: '' });
    loadSummary();
  };

  const save = (e: FormEvent) => {
    e.preventDefault();
    if (!edit) return;
    setSaving(true);
    setEditError('');
    api.patch<OrgRecord>(path, editBody(edit)).then(
      ({ data }) => {
        setOrg(data);
        setEdit(null);
        setSaving(false);
      },
      (err: unknown) => {
        setEditError(errorText(err, 'Failed to update organization'));
        setSaving(false);
      },
    );
  };

  const sendInvite = (e: FormEvent) => {
    e.preventDefault();
    setInviting(true);
    setInviteError('');
    api.post(`${path}/users/invite`, invite).then(
      () => {
        setInviting(false);
        setInviteOpen(false);
        setInvite(EMPTY_INVITE);
        loadUsers();
      },
      (err: unknown) => {
        setInviting(false);
        setInviteError(errorText(err, 'Failed to invite user'));
        loadUsers();
      },
    );
  };

  const remove = () => {
    if (!deletion) return;
    setDeletion({ ...deletion, running: true, error: '' });
    api.delete(path).then(
      () => navigate('/superadmin/orgs'),
      (err: unknown) => setDeletion((d) => (d ? { ...d, running: false, error: errorText(err, 'Failed to delete organization') } : d)),
    );
  };

  if (loadFailed)
    return (
      <div className="mx-auto max-w-3xl">
        <RetryAlert message="Failed to load organization details" onRetry={() => window.location.reload()} />
      </div>
    );
  if (!org)
    return (
      <div className="mx-auto max-w-3xl space-y-4" role="status" aria-label="Loading organization">
        <div className="h-10 w-40 animate-pulse rounded-lg bg-muted" />
        <div className="h-8 w-72 animate-pulse rounded-lg bg-muted" />
        <div className="h-48 animate-pulse rounded-xl bg-muted" />
      </div>
    );

  const setField = <K extends keyof EditForm>(key: K, value: EditForm[K]) => setEdit((f) => (f ? { ...f, [key]: value } : f));
  const textInput = (key: keyof EditForm, label: string) => (
    <Field id={`edit-${key}`} label={label}>
      <input id={`edit-${key}`} className={inputClass} value={String(edit?.[key] ?? '')} onChange={(e) => setField(key, e.target.value)} />
    </Field>
  );
  const languageSelect = (key: 'language' | 'announcementLanguage' | 'prescriptionLanguage', label: string) => (
    <Field id={`edit-${key}`} label={label}>
      <select id={`edit-${key}`} className={inputClass} value={edit?.[key]} onChange={(e) => setField(key, e.target.value)}>
        {LANGUAGES.map((l) => (
          <option key={l.code} value={l.code}>
            {l.label}
          </option>
        ))}
      </select>
    </Field>
  );
  const summaryLines = deletion?.summary ? deletionLines(deletion.summary) : null;

  return (
    <div className="mx-auto max-w-4xl space-y-5">
      <div className="flex flex-wrap items-center gap-2">
        <button type="button" className={secondaryButtonClass} onClick={() => navigate(-1)}>
          <ArrowLeft className="h-4 w-4" aria-hidden="true" /> Back
        </button>
        <div className="ml-auto flex gap-2">
          {!edit && (
            <button type="button" className={secondaryButtonClass} onClick={() => setEdit(editFormOf(org))}>
              <Pencil className="h-4 w-4" aria-hidden="true" /> Edit
            </button>
          )}
          <button type="button" className={`${secondaryButtonClass} border-red-200 text-red-700 hover:bg-red-50`} onClick={openDeletion}>
            <Trash2 className="h-4 w-4" aria-hidden="true" /> Delete
          </button>
        </div>
      </div>

      {deletion && (
        <section className="space-y-3 rounded-xl border border-red-300 bg-red-50 p-5 text-sm text-red-900" aria-labelledby="delete-title">
          <h2 id="delete-title" className="font-heading text-lg font-semibold text-red-800">
            Delete Organization
          </h2>
          <p>
            This will permanently delete <strong>{org.name}</strong> and all associated data including:
          </p>
          {summaryLines ? (
            <ul className="list-disc pl-5">
              {summaryLines.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          ) : deletion.failed ? (
            <RetryAlert message="The data counts could not be loaded." onRetry={loadSummary} />
          ) : (
            <p role="status">Loading data counts...</p>
          )}
          <label htmlFor="delete-confirm" className="block">
            Type <strong>{org.name}</strong> to confirm:
          </label>
          <input
            id="delete-confirm"
            className={`${inputClass} max-w-md`}
            placeholder={org.name}
            value={deletion.typed}
            onChange={(e) => setDeletion({ ...deletion, typed: e.target.value })}
          />
          {deletion.error && <ErrorAlert>{deletion.error}</ErrorAlert>}
          <div className="flex gap-2">
            <button
              type="button"
              className="inline-flex h-10 items-center justify-center rounded-lg bg-red-600 px-4 text-sm font-semibold text-white hover:bg-red-700 disabled:cursor-not-allowed disabled:opacity-50"
              disabled={deletion.typed !== org.name || deletion.running || !deletion.summary}
              onClick={remove}
            >
              {deletion.running ? 'Deleting...' : 'Permanently Delete'}
            </button>
            <button type="button" className={secondaryButtonClass} onClick={() => setDeletion(null)}>
              Cancel
            </button>
          </div>
        </section>
      )}

      <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{org.name}</h1>

      {edit ? (
        <Card
          title="Organization Details"
          icon={<Building2 className="h-5 w-5 text-primary" aria-hidden="true" />}
          aside={
            <button type="button" aria-label="Close editing" className="rounded-md p-1 text-muted-foreground hover:bg-secondary" onClick={() => setEdit(null)}>
              <X className="h-4 w-4" aria-hidden="true" />
            </button>
          }
        >
          <form className="space-y-4" onSubmit={save}>
            {editError && <ErrorAlert>{editError}</ErrorAlert>}
            <div className="grid gap-4 sm:grid-cols-2">
              {textInput('name', 'Clinic Name')}
              {textInput('address', 'Address')}
              {textInput('city', 'City')}
              {textInput('state', 'State')}
              {textInput('pincode', 'Pincode')}
              {textInput('phone', 'Phone')}
              {textInput('email', 'Email')}
              <Field id="edit-consultationFee" label="Consultation Fee">
                <input
                  id="edit-consultationFee"
                  type="number"
                  min={0}
                  step={1}
                  className={inputClass}
                  value={edit.consultationFee}
                  onChange={(e) => setField('consultationFee', e.target.value)}
                />
              </Field>
              <Field id="edit-voiceGender" label="Voice Gender">
                <select id="edit-voiceGender" className={inputClass} value={edit.voiceGender} onChange={(e) => setField('voiceGender', e.target.value)}>
                  <option value="female">Female</option>
                  <option value="male">Male</option>
                </select>
              </Field>
              {languageSelect('language', 'Language')}
              {languageSelect('announcementLanguage', 'Announce')}
              {languageSelect('prescriptionLanguage', 'Prescription')}
            </div>
            <div className="flex flex-wrap gap-6 text-sm">
              <label className="flex items-center gap-2">
                <input type="checkbox" checked={edit.kioskEnabled} onChange={(e) => setField('kioskEnabled', e.target.checked)} /> Kiosk Enabled
              </label>
              <label className="flex items-center gap-2">
                <input type="checkbox" checked={edit.announcementsEnabled} onChange={(e) => setField('announcementsEnabled', e.target.checked)} /> Announcements
              </label>
            </div>
            <div className="flex gap-2">
              <button type="submit" className={primaryButtonClass} disabled={saving}>
                {saving ? 'Saving...' : 'Save Changes'}
              </button>
              <button type="button" className={secondaryButtonClass} onClick={() => setEdit(null)}>
                Cancel
              </button>
            </div>
          </form>
        </Card>
      ) : (
        <Card title="Organization Details" icon={<Building2 className="h-5 w-5 text-primary" aria-hidden="true" />}>
          <div className="grid gap-2 sm:grid-cols-2">
            <Detail label="Address:">{org.address ?? ''}</Detail>
            <Detail label="City:">
              {org.city ?? ''}, {org.state ?? ''} - {org.pincode ?? ''}
            </Detail>
            <Detail label="Phone:">{org.phone ?? ''}</Detail>
            <Detail label="Email:">{org.email ?? ''}</Detail>
            <Detail label="Fee:">₹{rupees.format(org.consultationFee ?? 0)}</Detail>
            <Detail label="Language:">{[org.language ?? 'en', org.prescriptionLanguage ?? 'en', org.announcementLanguage ?? 'mr'].join(' / ')}</Detail>
            <p className="flex items-center gap-2 text-sm">
              <span className="font-medium text-muted-foreground">Status:</span> <StatusPill active={org.isActive} />
            </p>
            <p className="flex gap-2">
              {org.kioskEnabled === true && <span className="rounded-full bg-sky-100 px-2.5 py-0.5 text-xs font-semibold text-sky-800">Kiosk</span>}
              {org.announcementsEnabled !== false && (
                <span className="rounded-full bg-indigo-100 px-2.5 py-0.5 text-xs font-semibold text-indigo-800">Announcements</span>
              )}
            </p>
          </div>
        </Card>
      )}

      <Card
        title={`Users (${users.length})`}
        icon={<Users className="h-5 w-5 text-primary" aria-hidden="true" />}
        aside={
          <button type="button" className={secondaryButtonClass} aria-expanded={inviteOpen} onClick={() => setInviteOpen((o) => !o)}>
            <Plus className="h-4 w-4" aria-hidden="true" /> Add User
          </button>
        }
      >
        {inviteOpen && (
          <form className="mb-5 space-y-4 rounded-lg border bg-secondary/40 p-4" onSubmit={sendInvite} aria-labelledby="invite-title">
            <h3 id="invite-title" className="font-semibold">
              Invite New User
            </h3>
            {inviteError && <ErrorAlert>{inviteError}</ErrorAlert>}
            <div className="grid gap-4 sm:grid-cols-2">
              <Field id="invite-name" label="Name">
                <input id="invite-name" required className={inputClass} placeholder="Full name" value={invite.name} onChange={(e) => setInvite({ ...invite, name: e.target.value })} />
              </Field>
              <Field id="invite-email" label="Email">
                <input id="invite-email" required type="email" className={inputClass} value={invite.email} onChange={(e) => setInvite({ ...invite, email: e.target.value })} />
              </Field>
              <Field id="invite-password" label="Temporary Password">
                <PasswordInput
                  id="invite-password"
                  required
                  minLength={6}
                  autoComplete="new-password"
                  placeholder="Min 6 characters"
                  value={invite.password}
                  onChange={(e) => setInvite({ ...invite, password: e.target.value })}
                />
              </Field>
              <Field id="invite-role" label="Role">
                <select id="invite-role" className={inputClass} value={invite.role} onChange={(e) => setInvite({ ...invite, role: e.target.value })}>
                  <option value="admin">Admin</option>
                  <option value="doctor">Doctor</option>
                  <option value="staff">Staff</option>
                </select>
              </Field>
            </div>
            <div className="flex gap-2">
              <button type="submit" className={primaryButtonClass} disabled={inviting}>
                {inviting ? 'Inviting...' : 'Invite User'}
              </button>
              <button
                type="button"
                className={secondaryButtonClass}
                onClick={() => {
                  setInviteOpen(false);
                  setInviteError('');
                }}
              >
                Cancel
              </button>
            </div>
          </form>
        )}
        {users.length === 0 ? (
          <p className="py-4 text-center text-sm text-muted-foreground">No users yet. Click "Add User" to create the first account for this organization.</p>
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full text-left text-sm">
              <thead className="border-b text-xs uppercase tracking-wide text-muted-foreground">
                <tr>
                  <th className="py-2 pr-4 font-semibold">Name</th>
                  <th className="py-2 pr-4 font-semibold">Email</th>
                  <th className="py-2 pr-4 font-semibold">Role</th>
                  <th className="py-2 font-semibold">Status</th>
                </tr>
              </thead>
              <tbody>
                {users.map((u) => (
                  <tr key={u.id} className="border-b last:border-0">
                    <td className="py-3 pr-4 font-medium">{u.name}</td>
                    <td className="py-3 pr-4 text-muted-foreground">{u.email}</td>
                    <td className="py-3 pr-4">
                      <span className={`rounded-full px-2.5 py-0.5 text-xs font-semibold ${orgRolePill(u.role)}`}>{roleLabel(u.role)}</span>
                    </td>
                    <td className="py-3">
                      <span className="inline-flex items-center gap-1.5">
                        <StatusPill active={u.isActive} />
                        {u.mustChangePassword && (
                          <span title="Must change password">
                            <KeyRound className="h-3.5 w-3.5 text-amber-600" aria-label="Must change password" />
                          </span>
                        )}
                      </span>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </Card>
    </div>
  );
}
