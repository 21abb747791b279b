// The pharma team page's rules: the displayed role, the quarters targets can be set for, and what
// an invitation and a target save send.

export interface TeamMember {
  id: string;
  name: string;
  email: string;
  phone?: string;
  role: string;
  isTeamLead: boolean;
  territory?: { state: string; district?: string };
  isActive: boolean;
}

export function displayedRole(m: Pick<TeamMember, 'role' | 'isTeamLead'>): 'Admin' | 'Manager' | 'Rep' {
  if (m.role === 'pharma_admin') return 'Admin';
  return m.isTeamLead ? 'Manager' : 'Rep';
}

/** "Maharashtra, Pune", "Maharashtra", or "—" without a territory. */
export function territoryText(m: Pick<TeamMember, 'territory'>): string {
  if (!m.territory?.state) return '—';
  return m.territory.district ? `${m.territory.state}, ${m.territory.district}` : m.territory.state;
}

/** The calendar quarter of a date on its local calendar, as "2025-Q2". */
export function quarterOf(date: Date): string {
  return `${date.getFullYear()}-Q${Math.ceil((date.getMonth() + 1) / 3)}`;
}

/** The current quarter and the two after it. */
export function quarterChoices(today: Date): string[] {
  const year = today.getFullYear();
  const q = Math.ceil((today.getMonth() + 1) / 3);
  return [0, 1, 2].map((k) => {
    const n = q - 1 + k;
    return `${year + Math.floor(n / 4)}-Q${(n % 4) + 1}`;
  });
}

export interface InviteForm {
  name: string;
  email: string;
  phone: string;
  state: string;
  district: string;
  isTeamLead: boolean;
}

export const EMPTY_INVITE: InviteForm = { name: '', email: '', phone: '', state: '', district: '', isTeamLead: false };

export function inviteBody(f: InviteForm): Record<string, unknown> {
  const body: Record<string, unknown> = { name: f.name, email: f.email };
  if (f.phone.trim()) body.phone = f.phone;
  body.isTeamLead = f.isTeamLead;
  if (f.state.trim()) body.territory = f.district.trim() ? { state: f.state, district: f.district } : { state: f.state };
  return body;
}

export interface TargetForm {
  quarter: string;
  targetRx: string;
  targetClinics: string;
  targetVisits: string;
}

/** Each number as its integer value; 0 when empty or not a number. */
export function targetBody(f: TargetForm) {
  const whole = (text: string) => {
    const n = parseInt(text, 10);
    return Number.isFinite(n) ? n : 0;
  };
  return { quarter: f.quarter, targetRx: whole(f.targetRx), targetClinics: whole(f.targetClinics), targetVisits: whole(f.targetVisits) };
}
