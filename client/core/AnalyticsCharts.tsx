// The figures of the analytics pages (summary and wait tiles and the six charts) and the clinic
// dashboard's week. Only those pages import this module, so the chart library loads with them
// alone.
import type { ReactElement, ReactNode } from 'react';
import { Area, AreaChart, Bar, BarChart, CartesianGrid, Cell, Legend, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { count, rupees, type AnalyticsData } from './analytics';
import { Card } from './ui';

const BLUE = 'hsl(221.2 83.2% 53.3%)';
const ORANGE = 'hsl(25 95% 53%)';
const GREEN = 'hsl(142 76% 36%)';
const VIOLET = 'hsl(262 83% 58%)';
const TOP_ROUNDED: [number, number, number, number] = [4, 4, 0, 0];

const dayLabel = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short', timeZone: 'UTC' });
const monthLabel = new Intl.DateTimeFormat('en-IN', { month: 'short', year: '2-digit', timeZone: 'UTC' });
const shortDate = (date: string) => dayLabel.format(new Date(`${date}T00:00:00Z`));
const shortMonth = (month: string) => monthLabel.format(new Date(`${month}-01T00:00:00Z`));

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded-xl border bg-card p-4 shadow-sm" role="group" aria-label={label}>
      <p className="text-xs font-medium text-muted-foreground">{label}</p>
      <p className="mt-1 text-2xl font-bold text-foreground">{value}</p>
    </div>
  );
}

/** The period's totals and the wait tiles; a section that has not loaded is left out. */
export function AnalyticsTiles({ data }: { data: Partial<AnalyticsData> }) {
  const { summary, waitTime } = data;
  return (
    <>
      {summary && (
        <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
          <Tile label="Total Patients" value={count(summary.totalPatients)} />
          <Tile label="Total Revenue" value={rupees(summary.totalRevenue)} />
          <Tile label="Consultations" value={count(summary.totalConsultations)} />
          <Tile label="Avg Fee" value={rupees(summary.averageFee)} />
        </div>
      )}
      {waitTime && (
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
          <Tile label="Avg Wait Time" value={`${count(waitTime.avgWaitMinutes)} min`} />
          <Tile label="Avg Service Time" value={`${count(waitTime.avgServiceMinutes)} min`} />
          <Tile label="Current Queue Wait" value={`~${count(waitTime.currentAvgWaitMinutes)} min`} />
        </div>
      )}
    </>
  );
}

function ChartCard({ title, height, empty, isEmpty, children, footer }: { title: string; height: number; empty: string; isEmpty: boolean; children: ReactElement; footer?: ReactNode }) {
  return (
    <Card title={title}>
      {isEmpty ? (
        <p className="flex items-center justify-center text-sm text-muted-foreground" style={{ height }}>
          {empty}
        </p>
      ) : (
        <div style={{ height }}>
          <ResponsiveContainer width="100%" height="100%">
            {children}
          </ResponsiveContainer>
        </div>
      )}
      {footer}
    </Card>
  );
}

const grid = <CartesianGrid strokeDasharray="3 3" vertical={false} />;
const countAxis = <YAxis allowDecimals={false} width={36} tick={{ fontSize: 12 }} />;
const tick = { fontSize: 12 };

/** The six charts, two per row; a series that has not loaded leaves its chart out. */
export function AnalyticsCharts({ data, height }: { data: Partial<AnalyticsData>; height: number }) {
  const { peakHours, hourly, footfall, daily, monthly } = data;
  const peaks = peakHours?.filter((h) => h.isPeak) ?? [];
  return (
    <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
      {peakHours && (
        <ChartCard
          title="Peak Hours (Last 7 Days)"
          height={height}
          isEmpty={peakHours.length === 0}
          empty="No peak hours data available yet"
          footer={
            peaks.length > 0 && (
              <div className="mt-3 flex flex-wrap items-center gap-2 text-sm">
                <span className="font-medium text-foreground">Peak hours:</span>
                {peaks.map((h) => (
                  <span key={h.hour} className="rounded-full bg-orange-100 px-2.5 py-0.5 text-xs font-semibold text-orange-800">
                    {h.hour}
                  </span>
                ))}
              </div>
            )
          }
        >
          <BarChart data={peakHours}>
            {grid}
            <XAxis dataKey="hour" tick={tick} />
            {countAxis}
            <Tooltip />
            <Bar dataKey="count" name="Patients" radius={TOP_ROUNDED}>
              {peakHours.map((h) => (
                <Cell key={h.hour} fill={h.isPeak ? ORANGE : BLUE} />
              ))}
            </Bar>
          </BarChart>
        </ChartCard>
      )}
      {hourly && (
        <ChartCard title="Patients Per Hour (Today)" height={height} isEmpty={hourly.length === 0} empty="No hourly data available yet">
          <BarChart data={hourly}>
            {grid}
            <XAxis dataKey="hour" tick={tick} />
            {countAxis}
            <Tooltip />
            <Bar dataKey="count" name="Patients" fill={BLUE} radius={TOP_ROUNDED} />
          </BarChart>
        </ChartCard>
      )}
      {footfall && (
        <ChartCard title="Daily Footfall" height={height} isEmpty={footfall.length === 0} empty="No footfall data available yet">
          <BarChart data={footfall}>
            {grid}
            <XAxis dataKey="date" tickFormatter={shortDate} tick={tick} />
            {countAxis}
            <Tooltip labelFormatter={(d) => shortDate(String(d))} />
            <Legend />
            <Bar dataKey="newPatients" name="New" stackId="visits" fill={BLUE} />
            <Bar dataKey="returningPatients" name="Returning" stackId="visits" fill={GREEN} radius={TOP_ROUNDED} />
          </BarChart>
        </ChartCard>
      )}
      {daily && (
        <ChartCard title="Revenue Per Day" height={height} isEmpty={daily.length === 0} empty="No daily data available yet">
          <BarChart data={daily}>
            {grid}
            <XAxis dataKey="date" tickFormatter={shortDate} tick={tick} />
            <YAxis tickFormatter={(v: number) => rupees(v)} width={72} tick={tick} />
            <Tooltip labelFormatter={(d) => shortDate(String(d))} formatter={(v) => rupees(Number(v))} />
            <Bar dataKey="revenue" name="Revenue" fill={GREEN} radius={TOP_ROUNDED} />
          </BarChart>
        </ChartCard>
      )}
      {daily && (
        <ChartCard title="Patients Per Day" height={height} isEmpty={daily.length === 0} empty="No daily data available yet">
          <AreaChart data={daily}>
            {grid}
            <XAxis dataKey="date" tickFormatter={shortDate} tick={tick} />
            {countAxis}
            <Tooltip labelFormatter={(d) => shortDate(String(d))} />
            <Area type="monotone" dataKey="patients" name="Patients" stroke={BLUE} strokeWidth={2} fill={BLUE} fillOpacity={0.2} />
          </AreaChart>
        </ChartCard>
      )}
      {monthly && (
        <ChartCard title="Monthly Patient Trend" height={height} isEmpty={monthly.length === 0} empty="No monthly data available yet">
          <BarChart data={monthly}>
            {grid}
            <XAxis dataKey="month" tickFormatter={shortMonth} tick={tick} />
            {countAxis}
            <Tooltip labelFormatter={(m) => shortMonth(String(m))} />
            <Bar dataKey="patients" name="Patients" fill={VIOLET} radius={TOP_ROUNDED} />
          </BarChart>
        </ChartCard>
      )}
    </div>
  );
}

/** The week's patients by weekday, for the clinic dashboard. */
export function WeeklyFootfallChart({ data, height }: { data: { day: string; patients: number }[]; height: number }) {
  return (
    <div style={{ height }}>
      <ResponsiveContainer width="100%" height="100%">
        <BarChart data={data}>
          {grid}
          <XAxis dataKey="day" tick={tick} />
          {countAxis}
          <Tooltip />
          <Bar dataKey="patients" name="Patients" fill={BLUE} radius={TOP_ROUNDED} />
        </BarChart>
      </ResponsiveContainer>
    </div>
  );
}
