import { Target, UserPlus } from 'lucide-react';
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { api, errorText } from '../core/apiClient';
import { Dialog, ErrorAlert, Field, PageHeading, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { displayedRole, EMPTY_INVITE, inviteBody, quarterChoices, targetBody, territoryText, type InviteForm, type TargetForm, type TeamMember } from './pharmaTeam';

function isEmailAddress(text: string) {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());
}

function freshTargets(): TargetForm {
  return { quarter: quarterChoices(new Date())[0], targetRx: '', targetClinics: '', targetVisits: '' };
}

export default function PharmaTeamPage() {
  const [members, setMembers] = useState<TeamMember[] | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState<InviteForm>(EMPTY_INVITE);
  const [inviting, setInviting] = useState(false);
  const [inviteError, setInviteError] = useState('');
  const [targetsFor, setTargetsFor] = useState<TeamMember | null>(null);
  const [targets, setTargets] = useState<TargetForm>(freshTargets);
  const [savingTargets, setSavingTargets] = useState(false);

  const load = useCallback(() => {
    api.get<TeamMember[]>('/pharma/team').then(
      (res) => setMembers(Array.isArray(res.data) ? res.data : []),
      () => setMembers((m) => m ?? []),
    );
  }, []);
  useEffect(load, [load]);

  const invite = async (e: FormEvent) => {
    e.preventDefault();
    setInviteError('');
    if (!form.name.trim()) return setInviteError('Name is required');
    if (!isEmailAddress(form.email)) return setInviteError('Enter a valid email address');
    setInviting(true);
    try {
      await api.post('/pharma/team', inviteBody(form));
      setFormOpen(false);
      setForm(EMPTY_INVITE);
      load();
    } catch (err) {
      setInviteError(errorText(err, 'Failed to invite member'));
    } finally {
      setInviting(false);
    }
  };

  const toggle = async (m: TeamMember) => {
    try {
      await api.patch(`/pharma/team/${encodeURIComponent(m.id)}`, { isActive: !m.isActive });
      load();
    } catch {
      // A failed change leaves the row as it was.
    }
  };

  const saveTargets = async (e: FormEvent) => {
    e.preventDefault();
    if (!targetsFor) return;
    setSavingTargets(true);
    try {
      await api.post(`/pharma/team/${encodeURIComponent(targetsFor.id)}/targets`, targetBody(targets));
      setTargetsFor(null);
    } catch {
      // The dialog stays open to be sent again.
    } finally {
      setSavingTargets(false);
    }
  };

  const field = (key: 'name' | 'email' | 'phone' | 'state' | 'district', label: string, placeholder?: string, type = 'text') => (
    <Field id={`rep-${key}`} label={label}>
      <input id={`rep-${key}`} type={type} className={inputClass} placeholder={placeholder} value={form[key]} onChange={(e) => setForm({ ...form, [key]: e.target.value })} />
    </Field>
  );

  return (
    <section className="mx-auto max-w-5xl space-y-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <PageHeading>Team</PageHeading>
        <button
          type="button"
          className={formOpen ? secondaryButtonClass : primaryButtonClass}
          onClick={() => {
            setFormOpen(!formOpen);
            setInviteError('');
          }}
        >
          {formOpen ? (
            'Cancel'
          ) : (
            <>
              <UserPlus className="h-4 w-4" aria-hidden="true" /> Invite Rep
            </>
          )}
        </button>
      </div>

      {formOpen && (
        <form className="space-y-4 rounded-xl border bg-card p-4 shadow-sm sm:p-6" aria-label="Invite a team member" onSubmit={(e) => void invite(e)} noValidate>
          {inviteError && <ErrorAlert>{inviteError}</ErrorAlert>}
          <div className="grid gap-4 sm:grid-cols-2">
            {field('name', 'Name *')}
            {field('email', 'Email *', undefined, 'email')}
            {field('phone', 'Phone', '10-digit mobile', 'tel')}
            {field('state', 'State', 'Territory state')}
            {field('district', 'District', 'Territory district')}
          </div>
          <label className="flex items-center gap-2 text-sm text-foreground">
            <input type="checkbox" className="h-4 w-4" checked={form.isTeamLead} onChange={(e) => setForm({ ...form, isTeamLead: e.target.checked })} />
            Territory Manager (Team Lead)
          </label>
          <button type="submit" className={primaryButtonClass} disabled={inviting}>
            {inviting ? 'Inviting...' : 'Send Invitation'}
          </button>
        </form>
      )}

      <div className="overflow-x-auto rounded-xl border bg-card shadow-sm">
        {members === null ? (
          <div className="space-y-3 p-4" aria-label="Loading team">
            {[0, 1, 2].map((i) => (
              <div key={i} className="h-10 animate-pulse rounded-lg bg-muted" />
            ))}
          </div>
        ) : members.length === 0 ? (
          <p className="p-10 text-center text-sm text-muted-foreground">No team members yet</p>
        ) : (
          <table className="w-full text-left text-sm">
            <thead className="border-b bg-muted/50 text-xs uppercase text-muted-foreground">
              <tr>
                <th className="px-4 py-3 font-semibold">Name</th>
                <th className="hidden px-4 py-3 font-semibold md:table-cell">Email</th>
                <th className="px-4 py-3 font-semibold">Role</th>
                <th className="px-4 py-3 font-semibold">Territory</th>
                <th className="px-4 py-3 font-semibold">Status</th>
                <th className="px-4 py-3 font-semibold">Actions</th>
              </tr>
            </thead>
            <tbody>
              {members.map((m) => (
                <tr key={m.id} className="border-b last:border-0">
                  <td className="px-4 py-3">
                    <span className="font-medium text-foreground">{m.name}</span>
                    <span className="block text-xs text-muted-foreground md:hidden">{m.email}</span>
                  </td>
                  <td className="hidden px-4 py-3 text-muted-foreground md:table-cell">{m.email}</td>
                  <td className="px-4 py-3">{displayedRole(m)}</td>
                  <td className="px-4 py-3 text-muted-foreground">{territoryText(m)}</td>
                  <td className="px-4 py-3">
                    <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${m.isActive ? 'bg-emerald-100 text-emerald-800' : 'bg-red-100 text-red-800'}`}>{m.isActive ? 'Active' : 'Inactive'}</span>
                  </td>
                  <td className="px-4 py-3">
                    {m.role !== 'pharma_admin' && (
                      <div className="flex gap-2">
                        <button type="button" className={`${secondaryButtonClass} h-8 text-xs`} onClick={() => void toggle(m)}>
                          {m.isActive ? 'Deactivate' : 'Activate'}
                        </button>
                        <button
                          type="button"
                          className={`${secondaryButtonClass} h-8 px-2`}
                          title="Set quarterly targets"
                          aria-label={`Set quarterly targets for ${m.name}`}
                          onClick={() => {
                            setTargets(freshTargets());
                            setTargetsFor(m);
                          }}
                        >
                          <Target className="h-4 w-4" aria-hidden="true" />
                        </button>
                      </div>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>

      {targetsFor && (
        <Dialog titleId="targets-title" onClose={() => setTargetsFor(null)}>
          <h2 id="targets-title" className="font-heading text-lg font-semibold">{`Set Targets — ${targetsFor.name}`}</h2>
          <form className="space-y-4" onSubmit={(e) => void saveTargets(e)}>
            <Field id="target-quarter" label="Quarter">
              <select id="target-quarter" className={inputClass} value={targets.quarter} onChange={(e) => setTargets({ ...targets, quarter: e.target.value })}>
                {quarterChoices(new Date()).map((q) => (
                  <option key={q} value={q}>
                    {q}
                  </option>
                ))}
              </select>
            </Field>
            <div className="grid grid-cols-3 gap-3">
              {(
                [
                  ['targetRx', 'Target Rx', '500'],
                  ['targetClinics', 'Clinics', '5'],
                  ['targetVisits', 'Visits', '50'],
                ] as const
              ).map(([key, label, placeholder]) => (
                <Field key={key} id={`target-${key}`} label={label}>
                  <input id={`target-${key}`} type="number" min={0} step={1} className={inputClass} placeholder={placeholder} value={targets[key]} onChange={(e) => setTargets({ ...targets, [key]: e.target.value })} />
                </Field>
              ))}
            </div>
            <div className="flex justify-end gap-2">
              <button type="button" className={secondaryButtonClass} onClick={() => setTargetsFor(null)}>
                Cancel
              </button>
              <button type="submit" className={primaryButtonClass} disabled={savingTargets}>
                {savingTargets ? 'Saving...' : 'Save Targets'}
              </button>
            </div>
          </form>
        </Dialog>
      )}
    </section>
  );
}
