import { hoursText, monthLabel, monthQuery, stepMonth, totalOf, workingDays, type AttendanceRow } from './attendanceReport';
import { emptyText, leaveDates } from './leaveRequests';

const row = (present: number, leave = 0, absent = 0, halfDay = 0): AttendanceRow => ({
  userId: `u${present}`,
  userName: 'Someone',
  userRole: 'staff',
  present,
  leave,
  absent,
  halfDay,
  lateCount: 0,
  totalHours: 0,
});

describe('the attendance report', () => {
  it.each<[string, AttendanceRow[], number]>([
    ['no rows', [], 0],
    ['one person', [row(20, 1, 1, 0)], 22],
    ['the largest count of any person', [row(18, 2, 1, 1), row(15, 3, 2, 0)], 22],
    ['half days count as days', [row(10, 0, 0, 5), row(14)], 15],
  ])('working days with %s', (_, rows, days) => expect(workingDays(rows)).toBe(days));

  it.each<[number, string]>([
    [7, '7.0h'],
    [0, '0.0h'],
    [7.25, '7.3h'],
    [163.04, '163.0h'],
    [1234.5, '1,234.5h'],
  ])('shows %s hours as %s', (hours, text) => expect(hoursText(hours)).toBe(text));

  it('sums the tiles over all rows', () => {
    const rows = [row(3, 1, 2), row(4, 0, 1)];
    expect([totalOf(rows, 'present'), totalOf(rows, 'leave'), totalOf(rows, 'absent')]).toEqual([7, 1, 3]);
  });

  it.each<[{ year: number; month: number }, -1 | 1, string, string]>([
    [{ year: 2025, month: 1 }, -1, '2024-12', 'December 2024'],
    [{ year: 2024, month: 12 }, 1, '2025-01', 'January 2025'],
    [{ year: 2025, month: 3 }, 1, '2025-04', 'April 2025'],
  ])('steps from %o by %i to %s', (from, by, query, label) => {
    const next = stepMonth(from, by);
    expect([monthQuery(next), monthLabel(next)]).toEqual([query, label]);
  });
});

describe('leave requests', () => {
  it('shows one date for a one-day leave and a range otherwise', () => {
    expect(leaveDates({ startDate: '2025-03-04', endDate: '2025-03-04' })).toBe('04 Mar 2025');
    expect(leaveDates({ startDate: '2025-03-04', endDate: '2025-03-06' })).toBe('04 Mar 2025 — 06 Mar 2025');
  });
  it.each([
    ['all', 'No leave requests found'],
    ['pending', 'No pending leave requests found'],
  ] as const)('reads an empty %s filter', (filter, text) => expect(emptyText(filter)).toBe(text));
});
