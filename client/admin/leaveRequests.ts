// Leave requests as the administrator's page lists and decides them.

export type LeaveStatus = 'pending' | 'approved' | 'rejected';
export type LeaveFilter = 'all' | LeaveStatus;

export interface LeaveRequest {
  id: string;
  userName: string;
  userRole: string;
  type: string;
  status: LeaveStatus | string;
  startDate: string;
  endDate: string;
  reason?: string | null;
  rejectionReason?: string | null;
}

export const LEAVE_FILTERS: readonly LeaveFilter[] = ['all', 'pending', 'approved', 'rejected'];

export const TYPE_TONES: Record<string, string> = {
  casual: 'bg-blue-100 text-blue-800',
  sick: 'bg-red-100 text-red-800',
  earned: 'bg-emerald-100 text-emerald-800',
  unpaid: 'bg-slate-100 text-slate-700',
};

export const STATUS_TONES: Record<string, string> = {
  pending: 'bg-amber-100 text-amber-800',
  approved: 'bg-emerald-100 text-emerald-800',
  rejected: 'bg-red-100 text-red-800',
};

/** "sick" -> "Sick", "PENDING" -> "Pending". */
export const capitalised = (s: string) => (s ? s.charAt(0).toUpperCase() + s.slice(1).toLowerCase() : s);

export const inFilter = (list: readonly LeaveRequest[], filter: LeaveFilter) => (filter === 'all' ? [...list] : list.filter((l) => l.status === filter));

const dateFormat = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short', year: 'numeric' });
function dayText(ymd: string): string {
  const [y, m, d] = ymd.split('-').map(Number);
  if (!y || !m || !d) return ymd;
  return dateFormat.format(new Date(y, m - 1, d));
}

/** The first day, and " — " with the last when they differ. */
export const leaveDates = (l: Pick<LeaveRequest, 'startDate' | 'endDate'>) =>
  l.startDate === l.endDate || !l.endDate ? dayText(l.startDate) : `${dayText(l.startDate)} — ${dayText(l.endDate)}`;

/** What an empty filter reads. */
export const emptyText = (filter: LeaveFilter) => (filter === 'all' ? 'No leave requests found' : `No ${filter} leave requests found`);
