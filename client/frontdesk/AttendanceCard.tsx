import { CalendarCheck, LogIn, LogOut } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api, errorText } from '../core/apiClient';
import { notices } from '../core/notices';
import { clockTime } from './queueBoard';

/** The signed-in user's attendance today; without `checkInTime` nobody has checked in. */
export interface TodayAttendance {
  checkInTime?: string | null;
  checkOutTime?: string | null;
  isLate?: boolean;
}

const readToday = (data: unknown): TodayAttendance => (data && typeof data === 'object' ? (data as TodayAttendance) : {});

export function AttendanceCard() {
  const [today, setToday] = useState<TodayAttendance>({});
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let alive = true;
    api.get<TodayAttendance>('/attendance/today').then(
      ({ data }) => alive && setToday(readToday(data)),
      // A record that cannot be read counts as not checked in.
      () => alive && setToday({}),
    );
    return () => {
      alive = false;
    };
  }, []);

  const act = async (path: 'check-in' | 'check-out') => {
    setBusy(true);
    try {
      const { data } = await api.post<TodayAttendance>(`/attendance/${path}`);
      setToday(readToday(data));
      notices.success(path === 'check-in' ? 'Checked in successfully' : 'Checked out successfully');
    } catch (err) {
      notices.error(errorText(err, path === 'check-in' ? 'Check-in failed' : 'Check-out failed'));
    } finally {
      setBusy(false);
    }
  };

  const checkedIn = Boolean(today.checkInTime);
  const done = checkedIn && Boolean(today.checkOutTime);
  const buttonClass = 'inline-flex h-9 items-center gap-1.5 rounded-lg px-3.5 text-sm font-semibold text-white shadow-sm transition disabled:cursor-not-allowed disabled:opacity-60';

  return (
    <section
      aria-label="Attendance"
      className={`flex flex-wrap items-center justify-between gap-3 rounded-xl border p-4 shadow-sm ${checkedIn && !done ? 'border-emerald-200 bg-emerald-50' : 'bg-card'}`}
    >
      <div className="flex min-w-0 items-center gap-3">
        <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg bg-emerald-100 text-emerald-700">
          <CalendarCheck className="h-5 w-5" aria-hidden="true" />
        </span>
        {checkedIn ? (
          <p className="flex flex-wrap items-center gap-x-3 gap-y-1 text-sm text-foreground">
            <span>
              In: <span className="font-semibold">{clockTime(today.checkInTime!)}</span>
            </span>
            {today.isLate && <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-800">Late</span>}
            {done && (
              <span>
                Out: <span className="font-semibold">{clockTime(today.checkOutTime!)}</span>
              </span>
            )}
          </p>
        ) : (
          <p className="text-sm font-medium text-muted-foreground">Not checked in yet</p>
        )}
      </div>
      {done ? (
        <span className="rounded-full bg-slate-100 px-3 py-1 text-xs font-semibold text-slate-700">Done for today</span>
      ) : checkedIn ? (
        <button type="button" disabled={busy} onClick={() => void act('check-out')} className={`${buttonClass} bg-red-600 hover:bg-red-700`}>
          {busy ? '...' : <><LogOut className="h-4 w-4" aria-hidden="true" />Check Out</>}
        </button>
      ) : (
        <button type="button" disabled={busy} onClick={() => void act('check-in')} className={`${buttonClass} bg-emerald-600 hover:bg-emerald-700`}>
          {busy ? '...' : <><LogIn className="h-4 w-4" aria-hidden="true" />Check In</>}
        </button>
      )}
    </section>
  );
}
