import { IndianRupee, Loader2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../core/apiClient';
import { clinicTodayForRequest } from '../core/clinicDay';
import { Card } from '../core/ui';
import { PAYMENT_METHODS, SUMMARY_POLL_MS, payerName, revenueBadge, rupees, settledPayments, type DaySummary } from './payments';
import { clockTime } from './queueBoard';

/** The day's takings. A change of `refresh` loads them afresh. */
export function TodaysRevenue({ refresh }: { refresh: number }) {
  const [summary, setSummary] = useState<DaySummary | null>(null);
  const [state, setState] = useState<'loading' | 'shown' | 'hidden'>('loading');
  const loadRef = useRef<() => Promise<void>>(async () => undefined);

  useEffect(() => {
    let alive = true;
    let latest = 0;
    loadRef.current = async () => {
      const mine = ++latest;
      try {
        // The clinic's day (not this computer's) is read at each load, so the first load after
        // the clinic's midnight asks for the new day.
        const date = await clinicTodayForRequest();
        if (!alive || mine !== latest) return;
        const { data } = await api.get<DaySummary>('/consultations/payments/summary', { query: { date } });
        if (!alive || mine !== latest) return;
        if (data && typeof data === 'object') {
          setSummary(data);
          setState('shown');
        }
      } catch {
        // A first load that fails hides the panel; a later one keeps the last summary.
        if (alive && mine === latest) setState((s) => (s === 'loading' ? 'hidden' : s));
      }
    };
    const timer = setInterval(() => void loadRef.current(), SUMMARY_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  useEffect(() => {
    void loadRef.current();
  }, [refresh]);

  if (state === 'hidden') return null;
  if (state === 'loading' || !summary) {
    return (
      <Card>
        <p className="flex items-center justify-center gap-2 py-6 text-sm text-muted-foreground">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> Loading revenue...
        </p>
      </Card>
    );
  }

  const counts = [
    summary.countPaid > 0 && `${summary.countPaid} paid`,
    summary.countPending > 0 && `${summary.countPending} pending`,
    summary.countWaived > 0 && `${summary.countWaived} waived`,
  ].filter(Boolean) as string[];
  const entries = settledPayments(summary);

  return (
    <Card
      title="Today's Revenue"
      icon={<IndianRupee className="h-5 w-5 text-emerald-600" aria-hidden="true" />}
      aside={
        counts.length > 0 && (
          <span className="flex flex-wrap justify-end gap-1.5 text-xs font-medium text-muted-foreground">
            {counts.map((c) => (
              <span key={c} className="rounded-full bg-muted px-2 py-0.5">
                {c}
              </span>
            ))}
          </span>
        )
      }
    >
      <div className="mb-4 text-center">
        <p className="text-xs font-medium uppercase tracking-wide text-muted-foreground">Total Collected</p>
        <p className="font-heading text-3xl font-bold text-foreground" aria-label="Total collected">
          ₹{rupees(summary.totalCollected)}
        </p>
        {summary.totalPending > 0 && <p className="text-sm text-amber-700">+ Rs.{rupees(summary.totalPending)} pending</p>}
      </div>
      <div className="grid grid-cols-2 gap-2 sm:grid-cols-4">
        {PAYMENT_METHODS.map((m) => (
          <div key={m.id} className={`rounded-lg border px-2 py-2 text-center ${m.tone}`} role="group" aria-label={m.tile}>
            <p className="text-sm font-bold">Rs.{rupees(summary.byMethod?.[m.id])}</p>
            <p className="text-xs font-medium">{m.tile}</p>
          </div>
        ))}
      </div>
      {entries.length > 0 && (
        <ul className="mt-4 divide-y border-t" aria-label="Payments today">
          {entries.map((p) => {
            const waived = p.paymentStatus === 'waived';
            return (
              <li key={p.id} className="flex items-center gap-2 py-2 text-sm">
                <span className="min-w-0 flex-1 truncate text-foreground">{payerName(p.patientName)}</span>
                <span className="shrink-0 whitespace-nowrap rounded-full bg-muted px-2 py-0.5 text-[11px] font-semibold text-muted-foreground">{revenueBadge(p)}</span>
                <span className={`shrink-0 whitespace-nowrap ${waived ? 'text-muted-foreground line-through' : 'font-semibold text-foreground'}`}>
                  Rs.{rupees(p.paymentAmount ?? p.consultationFee)}
                </span>
                {p.paymentCollectedAt && <span className="min-w-16 shrink-0 whitespace-nowrap text-right text-xs tabular-nums text-muted-foreground">{clockTime(p.paymentCollectedAt)}</span>}
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
