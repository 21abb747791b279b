import { ArrowDown, ArrowUp, BarChart3, Building2, Clock, IndianRupee, LayoutDashboard, ListOrdered, MessageCircle, RefreshCw, Stethoscope, Users } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { Link } from 'react-router';
import { WeeklyFootfallChart } from '../core/AnalyticsCharts';
import { count, rupees } from '../core/analytics';
import { LatestRequest } from '../core/latestRequest';
import { Card, PageHeading, RetryAlert, secondaryButtonClass } from '../core/ui';
import { formatDoctor } from '../records/format';
import { tokenCode } from '../records/queue';
import { changeMarker, creditLevel, creditText, doctorAvatar, loadBalance, loadDashboard, type AdminDashboard, type CreditBalance } from './adminDashboard';

const timeFormat = new Intl.DateTimeFormat('en-IN', { hour: '2-digit', minute: '2-digit' });

function Change({ today, yesterday }: { today: number; yesterday: number }) {
  const marker = changeMarker(today, yesterday);
  if (!marker) return null;
  const up = marker.direction === 'up';
  const Arrow = up ? ArrowUp : ArrowDown;
  return (
    <p className={`mt-1 flex items-center gap-1 text-xs font-medium ${up ? 'text-emerald-700' : 'text-red-600'}`} data-change={marker.direction}>
      <Arrow className="h-3.5 w-3.5" aria-label={up ? 'Up' : 'Down'} />
      {count(marker.difference)}
      <span className="font-normal text-muted-foreground"> vs yesterday</span>
    </p>
  );
}

function Tile({ label, value, icon, children }: { label: string; value: string; icon: ReactNode; children?: ReactNode }) {
  return (
    <div className="rounded-xl border bg-card p-4 shadow-sm" role="group" aria-label={label}>
      <div className="flex items-center justify-between gap-2">
        <p className="text-xs font-medium text-muted-foreground">{label}</p>
        <span className="text-muted-foreground" aria-hidden="true">
          {icon}
        </span>
      </div>
      <p className="mt-1 text-2xl font-bold text-foreground">{value}</p>
      {children}
    </div>
  );
}

const CREDIT_STYLE = {
  critical: { edge: 'border-l-red-500', message: 'Credits almost exhausted! Buy more to continue WhatsApp delivery.' },
  low: { edge: 'border-l-amber-500', message: 'Low balance — consider buying a credit pack.' },
  healthy: { edge: 'border-l-emerald-500', message: '' },
} as const;

export function CreditCard({ balance }: { balance: CreditBalance }) {
  const level = creditLevel(balance);
  const { edge, message } = CREDIT_STYLE[level];
  return (
    <section aria-label="WhatsApp credits" data-level={level} className={`flex flex-wrap items-center justify-between gap-3 rounded-xl border border-l-4 bg-card p-4 shadow-sm ${edge}`}>
      <div className="flex items-start gap-3">
        <MessageCircle className="mt-0.5 h-5 w-5 text-emerald-600" aria-hidden="true" />
        <div>
          <p className="font-medium text-foreground">{creditText(balance)}</p>
          {message && <p className={`text-sm ${level === 'critical' ? 'text-red-600' : 'text-amber-700'}`}>{message}</p>}
        </div>
      </div>
      <Link to="/admin/whatsapp-credits" className={secondaryButtonClass}>
        {balance.lowBalance ? 'Buy Credits' : 'Manage'}
      </Link>
    </section>
  );
}

function Placeholders() {
  return (
    <div aria-busy="true" aria-label="Loading dashboard" className="space-y-6">
      <div className="grid grid-cols-2 gap-4 md:grid-cols-3 lg:grid-cols-5">
        {Array.from({ length: 5 }, (_, i) => (
          <div key={i} className="h-24 animate-pulse rounded-xl bg-muted" />
        ))}
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
        <div className="h-64 animate-pulse rounded-xl bg-muted lg:col-span-2" />
        <div className="h-64 animate-pulse rounded-xl bg-muted" />
      </div>
    </div>
  );
}

function LiveQueue({ data }: { data: AdminDashboard }) {
  const waiting = data.stats.inQueueCount;
  return (
    <Card
      className="lg:col-span-2"
      title="Live Queue"
      icon={<ListOrdered className="h-5 w-5 text-primary" aria-hidden="true" />}
      aside={
        waiting > 0 && (
          <span className="flex items-center gap-2 text-sm font-medium text-amber-700">
            <span className="h-2.5 w-2.5 animate-pulse rounded-full bg-amber-500" aria-hidden="true" />
            {count(waiting)} waiting
          </span>
        )
      }
    >
      {data.liveQueue.length === 0 ? (
        <div className="py-8 text-center">
          <p className="font-medium text-foreground">No patients in queue</p>
          <p className="text-sm text-muted-foreground">Patients will appear here as they check in</p>
        </div>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-left text-sm">
            <thead className="text-xs text-muted-foreground">
              <tr>
                <th className="py-2 pr-3 font-medium">Token</th>
                <th className="py-2 pr-3 font-medium">Patient</th>
                <th className="py-2 pr-3 font-medium">Doctor</th>
                <th className="py-2 font-medium">Status</th>
              </tr>
            </thead>
            <tbody>
              {data.liveQueue.map((e) => (
                <tr key={`${e.tokenNumber}-${e.patientName}-${e.doctorName ?? ''}`} className="border-t">
                  <td className="py-2 pr-3 font-mono font-semibold text-primary">{tokenCode(e.tokenNumber)}</td>
                  <td className="py-2 pr-3 text-foreground">{e.patientName}</td>
                  <td className="py-2 pr-3 text-muted-foreground">{e.doctorName ? formatDoctor(e.doctorName) : '–'}</td>
                  <td className="py-2">
                    {e.status === 'CURRENT' ? (
                      <span className="rounded-full bg-blue-100 px-2.5 py-0.5 text-xs font-semibold text-blue-800">In Consult</span>
                    ) : (
                      <span className="rounded-full bg-amber-100 px-2.5 py-0.5 text-xs font-semibold text-amber-800">Waiting</span>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Card>
  );
}

const actionClass = 'flex items-center gap-3 rounded-lg border px-3.5 py-3 text-sm font-medium text-foreground transition hover:bg-secondary';

function QuickActions() {
  return (
    <Card title="Quick Actions">
      <nav aria-label="Quick actions" className="flex flex-col gap-2">
        <Link to="/admin/team" className={actionClass}>
          <Users className="h-4 w-4 text-primary" aria-hidden="true" /> Manage Team
        </Link>
        <Link to="/admin/clinic" className={actionClass}>
          <Building2 className="h-4 w-4 text-primary" aria-hidden="true" /> Clinic Settings
        </Link>
        <Link to="/admin/analytics" className={actionClass}>
          <BarChart3 className="h-4 w-4 text-primary" aria-hidden="true" /> Analytics
        </Link>
      </nav>
    </Card>
  );
}

/** The clinic's day at a glance. It reads once at open and again on "Refresh"; it never polls. */
export default function AdminDashboardPage() {
  const [data, setData] = useState<AdminDashboard | null>(null);
  const [balance, setBalance] = useState<CreditBalance | null>(null);
  const [failed, setFailed] = useState(false);
  const [loading, setLoading] = useState(true);
  const [latest] = useState(() => new LatestRequest());

  // Reads both; the caller has marked the page as loading.
  const fetchAll = useCallback(() => {
    const current = latest.begin();
    // Asked together; a balance that cannot be read only leaves its card out.
    void loadBalance().then((b) => current() && setBalance(b));
    loadDashboard().then(
      (d) => {
        if (!current()) return;
        setData(d);
        setFailed(false);
        setLoading(false);
      },
      () => {
        if (!current()) return;
        setFailed(true);
        setLoading(false);
      },
    );
  }, [latest]);

  useEffect(() => fetchAll(), [fetchAll]);
  const load = () => {
    setLoading(true);
    fetchAll();
  };

  const stats = data?.stats;
  return (
    <section className="mx-auto max-w-7xl space-y-6">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <PageHeading>
          <span className="inline-flex items-center gap-2">
            <LayoutDashboard className="h-6 w-6 text-primary" aria-hidden="true" /> Clinic Dashboard
          </span>
        </PageHeading>
        <button type="button" className={secondaryButtonClass} onClick={load} disabled={loading}>
          <RefreshCw className={`h-4 w-4 ${loading ? 'animate-spin' : ''}`} aria-hidden="true" /> Refresh
        </button>
      </div>

      {balance && <CreditCard balance={balance} />}

      {failed ? (
        <RetryAlert message="Failed to load dashboard data" onRetry={load} />
      ) : !data || !stats ? (
        <Placeholders />
      ) : (
        <>
          <div className="grid grid-cols-2 gap-4 md:grid-cols-3 lg:grid-cols-5">
            <Tile label="Patients Today" value={count(stats.todayPatients)} icon={<Users className="h-4 w-4" />}>
              <Change today={stats.todayPatients} yesterday={stats.yesterdayPatients} />
            </Tile>
            <Tile label="In Queue Now" value={count(stats.inQueueCount)} icon={<ListOrdered className="h-4 w-4" />} />
            <Tile label="Revenue Today" value={rupees(stats.todayRevenue)} icon={<IndianRupee className="h-4 w-4" />}>
              <Change today={stats.todayRevenue} yesterday={stats.yesterdayRevenue} />
            </Tile>
            <Tile label="Avg Wait Time" value={`${count(stats.avgWaitMinutes)} min`} icon={<Clock className="h-4 w-4" />} />
            <Tile label="Consultations" value={count(stats.todayConsultations)} icon={<Stethoscope className="h-4 w-4" />}>
              <Change today={stats.todayConsultations} yesterday={stats.yesterdayConsultations} />
            </Tile>
          </div>

          <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
            <LiveQueue data={data} />
            <QuickActions />
          </div>

          {(data.recentPatients.length > 0 || data.doctorPerformance.length > 0) && (
            <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
              {data.recentPatients.length > 0 && (
                <Card title="Recent Consultations">
                  <ul className="divide-y text-sm">
                    {data.recentPatients.map((c, i) => (
                      <li key={`${c.time}-${i}`} className="flex items-center justify-between gap-3 py-2">
                        <span className="font-medium text-foreground">{formatDoctor(c.doctorName)}</span>
                        <span className="flex items-center gap-4">
                          <span className="text-foreground">{rupees(c.fee)}</span>
                          <span className="w-16 text-right text-muted-foreground">{timeFormat.format(new Date(c.time))}</span>
                        </span>
                      </li>
                    ))}
                  </ul>
                </Card>
              )}
              {data.doctorPerformance.length > 0 && (
                <Card title="Doctor Performance — Today">
                  <ul className="space-y-3 text-sm">
                    {data.doctorPerformance.map((d) => (
                      <li key={d.id} className="flex items-center gap-3">
                        <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-primary/10 text-xs font-semibold text-primary" aria-hidden="true">
                          {doctorAvatar(d.name)}
                        </span>
                        <span className="min-w-0 flex-1">
                          <span className="block truncate font-medium text-foreground">{formatDoctor(d.name)}</span>
                          <span className="block text-xs text-muted-foreground">{count(d.patients)} patients</span>
                        </span>
                        <span className="font-semibold text-foreground">{rupees(d.revenue)}</span>
                      </li>
                    ))}
                  </ul>
                </Card>
              )}
            </div>
          )}

          <Card title="Patient Footfall — This Week">
            <WeeklyFootfallChart data={data.weeklyTrend} height={250} />
          </Card>
        </>
      )}
    </section>
  );
}
