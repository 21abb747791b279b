export type TicketStatus = 'open' | 'in-progress' | 'resolved' | 'closed';

export interface TicketMessage {
  id: string;
  senderName: string;
  senderRole: string;
  text: string;
  sentAt: string;
}

export interface SupportTicket {
  id: string;
  subject: string;
  category: string;
  status: TicketStatus;
  orgName: string;
  userName: string;
  userRole: string;
  userEmail: string;
  createdAt: string;
  updatedAt: string;
  assignedTo?: string | null;
  assignedName?: string | null;
  messages: TicketMessage[];
  aiSummary?: { summary: string; rca: string; suggestedSolution: string } | null;
}

export interface TicketCounts {
  total: number;
  open: number;
  inProgress: number;
  resolved: number;
  closed: number;
}

export const PAGE_SIZE = 15;
export const STATUSES: TicketStatus[] = ['open', 'in-progress', 'resolved', 'closed'];

/** "In progress" for the filter buttons: first letter raised, "-" as a blank. */
export const statusButtonLabel = (s: string) => (s.charAt(0).toUpperCase() + s.slice(1)).replace(/-/g, ' ');
/** "feature request" in the category column. */
export const categoryLabel = (c: string) => c.replace(/-/g, ' ');

const PILLS: Record<string, string> = {
  open: 'bg-yellow-100 text-yellow-800',
  'in-progress': 'bg-blue-100 text-blue-800',
  resolved: 'bg-emerald-100 text-emerald-800',
  closed: 'bg-slate-200 text-slate-700',
};
export const statusPill = (s: string) => PILLS[s] ?? 'bg-slate-200 text-slate-700';

/** Page buttons: the first, the last and the current ±1, with "..." over each gap. */
export function pageButtons(current: number, total: number): (number | '...')[] {
  const shown = [...new Set([1, current - 1, current, current + 1, total])].filter((p) => p >= 1 && p <= total).sort((a, b) => a - b);
  const out: (number | '...')[] = [];
  shown.forEach((p, i) => {
    if (i > 0 && p - shown[i - 1] > 1) out.push('...');
    out.push(p);
  });
  return out;
}

export function showingText(page: number, total: number): string {
  const first = (page - 1) * PAGE_SIZE + 1;
  return `Showing ${first}--${Math.min(page * PAGE_SIZE, total)} of ${total} tickets`;
}

/** The age of a ticket, rounded to the nearest unit, and its colour while it is still open. */
export function ticketAge(createdAt: string, status: string, now: number): { label: string; tone: 'late' | 'slow' | 'fresh' | 'none' } {
  const ms = Math.max(0, now - new Date(createdAt).getTime());
  const minutes = ms / 60_000;
  const hours = minutes / 60;
  const label = hours < 1 ? `${Math.round(minutes)}m` : hours < 24 ? `${Math.round(hours)}h` : `${Math.round(hours / 24)}d`;
  if (status === 'resolved' || status === 'closed') return { label, tone: 'none' };
  return { label, tone: hours > 24 ? 'late' : hours > 4 ? 'slow' : 'fresh' };
}

export const ageClass = { late: 'font-bold text-red-600', slow: 'text-amber-600', fresh: 'text-emerald-600', none: 'text-muted-foreground' } as const;

export type Transition = { label: string; action: 'assign' } | { label: string; action: 'status'; status: TicketStatus };

/** The buttons of the detail view for a ticket. */
export function transitions(ticket: Pick<SupportTicket, 'status' | 'assignedTo'>): Transition[] {
  const out: Transition[] = [];
  if (!ticket.assignedTo) out.push({ label: 'Assign to Me', action: 'assign' });
  if (ticket.status !== 'in-progress') out.push({ label: 'In Progress', action: 'status', status: 'in-progress' });
  if (ticket.status !== 'resolved') out.push({ label: 'Resolve', action: 'status', status: 'resolved' });
  if (ticket.status !== 'closed') out.push({ label: 'Close', action: 'status', status: 'closed' });
  else out.push({ label: 'Reopen', action: 'status', status: 'open' });
  return out;
}

/** Messages from the service's side sit on the right. */
export const fromDesk = (role: string) => role === 'support' || role === 'superadmin';

export function matchesSearch(t: SupportTicket, search: string): boolean {
  const q = search.trim().toLowerCase();
  return !q || [t.subject, t.orgName, t.userName].some((v) => (v ?? '').toLowerCase().includes(q));
}
