// The monthly attendance report's figures, worked out from the rows the service sends.

export interface AttendanceRow {
  userId: string;
  userName: string;
  userRole: string;
  present: number;
  leave: number;
  absent: number;
  halfDay: number;
  lateCount: number;
  totalHours: number;
}

/** A report month as year and month (1-12). */
export interface ReportMonth {
  year: number;
  month: number;
}

/** One month back or forward, across year ends. */
export function stepMonth({ year, month }: ReportMonth, by: -1 | 1): ReportMonth {
  const index = year * 12 + (month - 1) + by;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

/** The `month` query: "2024-12". */
export const monthQuery = ({ year, month }: ReportMonth) => `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}`;

const monthLabelFormat = new Intl.DateTimeFormat('en-IN', { month: 'long', year: 'numeric' });
/** "March 2025". */
export const monthLabel = ({ year, month }: ReportMonth) => monthLabelFormat.format(new Date(year, month - 1, 1));

const counted = (r: AttendanceRow) => (r.present || 0) + (r.leave || 0) + (r.absent || 0) + (r.halfDay || 0);

/** The month's working days: the most days counted for any one person, 0 without rows. */
export function workingDays(rows: readonly AttendanceRow[]): number {
  return rows.reduce((most, r) => Math.max(most, counted(r)), 0);
}

export function totalOf(rows: readonly AttendanceRow[], field: 'present' | 'leave' | 'absent'): number {
  return rows.reduce((sum, r) => sum + (r[field] || 0), 0);
}

const hoursFormat = new Intl.NumberFormat('en-IN', { minimumFractionDigits: 1, maximumFractionDigits: 1 });
/** Hours with one decimal and "h": 7 -> "7.0h". */
export const hoursText = (hours: number | null | undefined) => `${hoursFormat.format(hours ?? 0)}h`;

/** The reply as rows; anything but a list counts as empty. */
export const readRows = (data: unknown): AttendanceRow[] => (Array.isArray(data) ? (data as AttendanceRow[]) : []);
