import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { api } from '../core/apiClient';
import { clinicMonth, learnClinicCalendar } from '../core/clinicDay';
import { PageHeading, StatTile } from '../core/ui';
import { capitalised } from './leaveRequests';
import { hoursText, monthLabel, monthQuery, readRows, stepMonth, totalOf, workingDays, type AttendanceRow, type ReportMonth } from './attendanceReport';

function Count({ n, tone }: { n: number; tone: string }) {
  return <span className={n > 0 ? `font-semibold ${tone}` : 'text-muted-foreground'}>{n}</span>;
}

function Th({ children }: { children: ReactNode }) {
  return <th className="whitespace-nowrap px-3 py-2.5 text-left text-xs font-semibold uppercase tracking-wide text-muted-foreground">{children}</th>;
}

export default function AttendancePage() {
  // The clinic's month, not this computer's: the report is asked for once the clinic's calendar
  // is known, unless the administrator has already stepped to another month.
  const [month, setMonth] = useState<ReportMonth>(() => clinicMonth());
  const [ready, setReady] = useState(false);
  const stepped = useRef(false);
  const [rows, setRows] = useState<AttendanceRow[]>([]);
  // The month whose answer is shown; any other month is still loading.
  const [loadedMonth, setLoadedMonth] = useState<string | null>(null);
  const query = monthQuery(month);
  const loading = loadedMonth !== query;

  useEffect(() => {
    let alive = true;
    void learnClinicCalendar().then(() => {
      if (!alive) return;
      if (!stepped.current) setMonth(clinicMonth());
      setReady(true);
    });
    return () => {
      alive = false;
    };
  }, []);

  const step = (by: -1 | 1) => {
    stepped.current = true;
    setReady(true);
    setMonth((m) => stepMonth(m, by));
  };

  useEffect(() => {
    if (!ready) return;
    let alive = true;
    const settle = (next: AttendanceRow[]) => {
      if (!alive) return;
      setRows(next);
      setLoadedMonth(query);
    };
    api.get('/attendance/report', { query: { month: query } }).then(
      ({ data }) => settle(readRows(data)),
      // A month that fails to load reads as a month without data.
      () => settle([]),
    );
    return () => {
      alive = false;
    };
  }, [query, ready]);

  const label = monthLabel(month);
  return (
    <section className="mx-auto max-w-6xl space-y-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <PageHeading>Attendance Report</PageHeading>
        <div className="flex items-center gap-1 rounded-lg border bg-card p-1 shadow-xs">
          <button type="button" aria-label="Previous month" onClick={() => step(-1)} className="rounded-md p-1.5 text-muted-foreground hover:bg-secondary">
            <ChevronLeft className="h-4 w-4" aria-hidden="true" />
          </button>
          <span className="flex min-w-36 items-center justify-center gap-1.5 text-sm font-semibold text-foreground" aria-live="polite">
            <CalendarDays className="h-4 w-4 text-primary" aria-hidden="true" />
            {label}
          </span>
          <button type="button" aria-label="Next month" onClick={() => step(1)} className="rounded-md p-1.5 text-muted-foreground hover:bg-secondary">
            <ChevronRight className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
      </div>

      <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-5">
        <StatTile label="Working Days" value={workingDays(rows)} />
        <StatTile label="Total Staff" value={rows.length} />
        <StatTile label="Present (total)" value={totalOf(rows, 'present')} />
        <StatTile label="Leave (total)" value={totalOf(rows, 'leave')} />
        <StatTile label="Absent (total)" value={totalOf(rows, 'absent')} />
      </div>

      <div className="overflow-x-auto rounded-xl border bg-card shadow-sm">
        <table className="w-full min-w-[640px] text-sm">
          <thead className="border-b bg-muted/50">
            <tr>
              <Th>Name</Th>
              <Th>Role</Th>
              <Th>Present</Th>
              <Th>Leave</Th>
              <Th>Absent</Th>
              <Th>Half Day</Th>
              <Th>Late</Th>
              <Th>Hours</Th>
            </tr>
          </thead>
          <tbody className="divide-y">
            {loading ? (
              [0, 1, 2, 3].map((i) => (
                <tr key={i} aria-hidden="true">
                  <td colSpan={8} className="px-3 py-3">
                    <div className="h-5 animate-pulse rounded bg-muted" />
                  </td>
                </tr>
              ))
            ) : rows.length === 0 ? (
              <tr>
                <td colSpan={8} className="px-3 py-10 text-center text-muted-foreground">
                  No attendance data for {label}
                </td>
              </tr>
            ) : (
              rows.map((r) => (
                <tr key={r.userId}>
                  <td className="px-3 py-2.5 font-medium text-foreground">{r.userName}</td>
                  <td className="px-3 py-2.5">
                    <span className="rounded-full bg-secondary px-2 py-0.5 text-xs font-medium text-secondary-foreground">{capitalised(r.userRole)}</span>
                  </td>
                  <td className="px-3 py-2.5 font-semibold text-emerald-700">{r.present}</td>
                  <td className="px-3 py-2.5">
                    <Count n={r.leave} tone="text-amber-700" />
                  </td>
                  <td className="px-3 py-2.5">
                    <Count n={r.absent} tone="text-red-700" />
                  </td>
                  <td className="px-3 py-2.5">
                    <Count n={r.halfDay} tone="text-orange-600" />
                  </td>
                  <td className="px-3 py-2.5">
                    {r.lateCount > 0 ? <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">{r.lateCount}</span> : '0'}
                  </td>
                  <td className="px-3 py-2.5 tabular-nums text-foreground">{hoursText(r.totalHours)}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </section>
  );
}
