import { useCallback, useEffect, useState } from 'react';
import { AnalyticsCharts, AnalyticsTiles } from '../core/AnalyticsCharts';
import { AnalyticsPeriodPicker } from '../core/AnalyticsPeriodPicker';
import { LatestRequest } from '../core/latestRequest';
import { requestAnalytics, type AnalyticsData, type AnalyticsPeriod } from '../core/analytics';
import { PageHeading, RetryAlert } from '../core/ui';

type View = { state: 'loading' } | { state: 'failed' } | { state: 'shown'; data: AnalyticsData };

/** The doctor's practice over a period: all seven series at once, or none. */
export default function DoctorAnalyticsPage() {
  const [period, setPeriod] = useState<AnalyticsPeriod>('today');
  const [view, setView] = useState<View>({ state: 'loading' });
  const [latest] = useState(() => new LatestRequest());

  // Starts a load; whoever starts one has already put the page into its loading state.
  const load = useCallback((chosen: AnalyticsPeriod) => {
    const current = latest.begin();
    const calls = requestAnalytics(chosen);
    Promise.all(calls.map((c) => c.answer)).then(
      (answers) => {
        if (!current()) return;
        const data = Object.fromEntries(calls.map((c, i) => [c.key, answers[i]])) as unknown as AnalyticsData;
        setView({ state: 'shown', data });
      },
      () => {
        if (current()) setView({ state: 'failed' });
      },
    );
  }, [latest]);

  useEffect(() => load(period), [load, period]);

  const choose = (chosen: AnalyticsPeriod) => {
    if (chosen === period) return;
    setView({ state: 'loading' });
    setPeriod(chosen);
  };
  const retry = () => {
    setView({ state: 'loading' });
    load(period);
  };

  return (
    <section className="mx-auto max-w-7xl space-y-6">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <PageHeading>Analytics</PageHeading>
        <AnalyticsPeriodPicker value={period} onChange={choose} />
      </div>
      {view.state === 'failed' && (
        <RetryAlert message="Failed to load analytics data" onRetry={retry} />
      )}
      {view.state === 'loading' && <AnalyticsPlaceholders />}
      {view.state === 'shown' && (
        <>
          <AnalyticsTiles data={view.data} />
          <AnalyticsCharts data={view.data} height={300} />
        </>
      )}
    </section>
  );
}

function AnalyticsPlaceholders() {
  return (
    <div aria-busy="true" aria-label="Loading analytics" className="space-y-4">
      <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="h-20 animate-pulse rounded-xl bg-muted" />
        ))}
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        {[0, 1].map((i) => (
          <div key={i} className="h-72 animate-pulse rounded-xl bg-muted" />
        ))}
      </div>
    </div>
  );
}
