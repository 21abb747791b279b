import { LatestRequest } from '../core/latestRequest';
import { notices } from '../core/notices';

/** An account as the operators' list shows it. */
export interface PlatformUser {
  id: string;
  name: string;
  email: string;
  role: string;
  orgId: string;
  isActive: boolean;
  mustChangePassword: boolean;
  isTeamLead?: boolean;
  teamLeadId?: string | null;
}

export interface OrgOption {
  id: string;
  name: string;
}

export const SYSTEM = 'system';

const ROLE_TILES: Record<'system' | 'org', string[]> = {
  system: ['superadmin', 'marketing', 'support'],
  org: ['admin', 'doctor', 'staff', 'marketing', 'support'],
};
const ADD_ROLES: Record<'system' | 'org', { value: string; label: string }[]> = {
  system: [
    { value: 'marketing', label: 'Marketing' },
    { value: 'support', label: 'Support' },
  ],
  org: [
    { value: 'admin', label: 'Admin' },
    { value: 'doctor', label: 'Doctor' },
    { value: 'staff', label: 'Staff' },
  ],
};
export const EDIT_ROLES = [
  { value: 'admin', label: 'Admin' },
  { value: 'doctor', label: 'Doctor' },
  { value: 'staff', label: 'Staff' },
  { value: 'marketing', label: 'Marketing' },
  { value: 'support', label: 'Support' },
];

const kind = (selection: string) => (selection === SYSTEM ? 'system' : 'org');
export const roleTiles = (selection: string) => ROLE_TILES[kind(selection)];
export const addRoles = (selection: string) => ADD_ROLES[kind(selection)];
/** The add form's role each time it opens. */
export const defaultAddRole = (selection: string) => (selection === SYSTEM ? 'marketing' : 'doctor');

const BADGES: Record<string, string> = {
  superadmin: 'bg-red-100 text-red-800',
  admin: 'bg-purple-100 text-purple-800',
  doctor: 'bg-blue-100 text-blue-800',
  staff: 'bg-emerald-100 text-emerald-800',
  marketing: 'bg-orange-100 text-orange-800',
  support: 'bg-teal-100 text-teal-800',
};
export const roleBadge = (role: string) => BADGES[role] ?? 'bg-slate-100 text-slate-700';

/** The list for the selection, role filter and search text, in the service's order. */
export function visibleUsers(users: PlatformUser[], selection: string, role: string | null, search: string): PlatformUser[] {
  const text = search.trim().toLowerCase();
  return users.filter(
    (u) => u.orgId === selection && (!role || u.role === role) && (!text || u.name.toLowerCase().includes(text) || u.email.toLowerCase().includes(text)),
  );
}

export function orgBadge(orgId: string, orgs: OrgOption[]): string {
  if (orgId === SYSTEM) return 'Dunmere Team';
  return orgs.find((o) => o.id === orgId)?.name ?? orgId;
}

/** The leads a marketing user may report to: every marketing lead but the user. */
export function leadChoices(users: PlatformUser[], editedId: string): PlatformUser[] {
  return users.filter((u) => u.role === 'marketing' && u.isTeamLead && u.id !== editedId);
}

export interface EditState {
  role: string;
  isTeamLead: boolean;
  teamLeadId: string;
}

/** The edit body: the lead fields only for marketing. */
export function editUserBody(edit: EditState) {
  if (edit.role !== 'marketing') return { role: edit.role };
  return { role: edit.role, isTeamLead: edit.isTeamLead, teamLeadId: edit.isTeamLead || !edit.teamLeadId ? null : edit.teamLeadId };
}

/**
 * Loads the list so that only the newest request's answer lands: the periodic reload and the
 * reload after a change may overlap, and an older answer would bring back the state before the
 * change. Failures go to `onError` only for the newest request.
 */
export function newestOnly<T, A extends unknown[] = []>(fetch: (...args: A) => Promise<T>, apply: (value: T) => void) {
  const latest = new LatestRequest();
  return (onError?: () => void, ...args: A) => {
    const isLatest = latest.begin();
    return fetch(...args).then(
      (value) => {
        if (isLatest()) apply(value);
      },
      () => {
        if (isLatest()) onError?.();
      },
    );
  };
}

const NOTICE_ID = 'platform-team-notice';
/** The corner notice: one at a time (a new one replaces it), gone after four seconds. */
export const cornerNotice = {
  success: (message: string) => notices.success(message, { id: NOTICE_ID, duration: 4000 }),
  error: (message: string) => notices.error(message, { id: NOTICE_ID, duration: 4000 }),
};
