import { BarChart3 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { AnalyticsCharts, AnalyticsTiles } from '../core/AnalyticsCharts';
import { AnalyticsPeriodPicker } from '../core/AnalyticsPeriodPicker';
import { LatestRequest } from '../core/latestRequest';
import { requestAnalytics, type AnalyticsData, type AnalyticsPeriod } from '../core/analytics';
import { PageHeading } from '../core/ui';

/**
 * The clinic's figures over a period. Each series fills its own section as it answers; one that
 * fails leaves its section out without a message.
 */
export default function AdminAnalyticsPage() {
  const [period, setPeriod] = useState<AnalyticsPeriod>('today');
  const [data, setData] = useState<Partial<AnalyticsData>>({});
  const [latest] = useState(() => new LatestRequest());

  useEffect(() => {
    const current = latest.begin();
    for (const { key, answer } of requestAnalytics(period)) {
      answer.then(
        (value) => {
          if (current()) setData((d) => ({ ...d, [key]: value }));
        },
        () => undefined,
      );
    }
  }, [period, latest]);

  // The sections are emptied as the period changes, so a series that then fails never shows
  // the figures of the period chosen before.
  const choose = (chosen: AnalyticsPeriod) => {
    if (chosen === period) return;
    setData({});
    setPeriod(chosen);
  };

  return (
    <section className="mx-auto max-w-7xl space-y-6">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <PageHeading>
          <span className="inline-flex items-center gap-2">
            <BarChart3 className="h-6 w-6 text-primary" aria-hidden="true" /> Organization Analytics
          </span>
        </PageHeading>
        <AnalyticsPeriodPicker value={period} onChange={choose} />
      </div>
      <AnalyticsTiles data={data} />
      <AnalyticsCharts data={data} height={250} />
    </section>
  );
}
