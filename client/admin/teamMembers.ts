// The team page's rules: the roles a clinic administrator gives, the search, and what an
// invitation sends.

import { isIndianMobile } from '../records';

export interface TeamMember {
  id: string;
  name: string;
  email: string;
  role: string;
  isActive: boolean;
  mustChangePassword?: boolean;
  phone?: string;
}

export const TEAM_ROLES = [
  { value: 'doctor', label: 'Doctor', tone: 'bg-blue-100 text-blue-800' },
  { value: 'staff', label: 'Staff', tone: 'bg-green-100 text-green-800' },
  { value: 'admin', label: 'Admin', tone: 'bg-purple-100 text-purple-800' },
] as const;

export type TeamRole = (typeof TEAM_ROLES)[number]['value'];

export function roleBadge(role: string): { label: string; tone: string } {
  const known = TEAM_ROLES.find((r) => r.value === role);
  return known ?? { label: role, tone: 'bg-muted text-muted-foreground' };
}

/** "1 team member", "4 team members". */
export function memberCount(n: number): string {
  return `${n} team member${n === 1 ? '' : 's'}`;
}

/** Members whose name, e-mail or role holds the text, ignoring case; everyone for a blank search. */
export function filterMembers(members: TeamMember[], search: string): TeamMember[] {
  if (!search.trim()) return members;
  const needle = search.toLowerCase();
  return members.filter((m) => [m.name, m.email, m.role].some((v) => (v ?? '').toLowerCase().includes(needle)));
}

/** Digits only, at most ten, whatever was typed or pasted. */
export function mobileInput(text: string): string {
  return text.replace(/\D/g, '').slice(0, 10);
}

export interface InviteForm {
  name: string;
  email: string;
  phone: string;
  role: TeamRole;
}

export interface InviteBody {
  name: string;
  email: string;
  phone?: string;
  role: TeamRole;
  clinicId: null;
}

/** The invitation to send, or why it cannot go. A phone is sent only when one was typed. */
export function inviteBody(form: InviteForm): { ok: true; body: InviteBody } | { ok: false; error: string } {
  if (form.phone && !isIndianMobile(form.phone)) return { ok: false, error: 'Enter a valid 10-digit mobile number starting with 6, 7, 8 or 9' };
  const body: InviteBody = { name: form.name, email: form.email, role: form.role, clinicId: null };
  if (form.phone) body.phone = form.phone;
  return { ok: true, body };
}
