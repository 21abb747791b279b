// The practice figures both analytics pages show: the period choices, the seven series and the
// way their answers are kept apart when the period changes quickly.
import { api } from './apiClient';

export type AnalyticsPeriod = 'today' | '7days' | '30days';

export const ANALYTICS_PERIODS: readonly { period: AnalyticsPeriod; label: string }[] = [
  { period: 'today', label: 'Today' },
  { period: '7days', label: 'Last 7 Days' },
  { period: '30days', label: 'Last 30 Days' },
];

/** How many days the daily and footfall charts cover for a period. */
export const seriesDays = (period: AnalyticsPeriod) => (period === '30days' ? 30 : 14);

export interface AnalyticsSummary {
  totalPatients: number;
  totalRevenue: number;
  totalConsultations: number;
  averageFee: number;
}
export interface WaitTimes {
  avgWaitMinutes: number;
  avgServiceMinutes: number;
  currentAvgWaitMinutes: number;
}
export interface HourCount {
  hour: string;
  count: number;
  isPeak?: boolean;
}
export interface DayFigures {
  date: string;
  revenue: number;
  patients: number;
}
export interface DayFootfall {
  date: string;
  newPatients: number;
  returningPatients: number;
}
export interface MonthFigures {
  month: string;
  patients: number;
}

export interface AnalyticsData {
  summary: AnalyticsSummary;
  waitTime: WaitTimes;
  hourly: HourCount[];
  peakHours: HourCount[];
  daily: DayFigures[];
  footfall: DayFootfall[];
  monthly: MonthFigures[];
}
export type AnalyticsKey = keyof AnalyticsData;

/** The seven calls of a period, in the order the page lays them out. */
export function analyticsRequests(period: AnalyticsPeriod): { key: AnalyticsKey; path: string; query?: Record<string, string | number> }[] {
  const days = seriesDays(period);
  return [
    { key: 'summary', path: '/analytics/summary', query: { range: period } },
    { key: 'waitTime', path: '/analytics/wait-time', query: { range: period } },
    { key: 'hourly', path: '/analytics/hourly' },
    { key: 'peakHours', path: '/analytics/peak-hours' },
    { key: 'daily', path: '/analytics/daily', query: { days } },
    { key: 'footfall', path: '/analytics/footfall', query: { days } },
    { key: 'monthly', path: '/analytics/monthly' },
  ];
}

/** Sends the seven calls at once; each promise settles with its own series. */
export function requestAnalytics(period: AnalyticsPeriod): { key: AnalyticsKey; answer: Promise<unknown> }[] {
  return analyticsRequests(period).map(({ key, path, query }) => ({
    key,
    answer: api.get(path, { query }).then(({ data }) => {
      const list = key !== 'summary' && key !== 'waitTime';
      if (list ? !Array.isArray(data) : !data || typeof data !== 'object') throw new Error(`Unexpected answer from ${path}`);
      return data;
    }),
  }));
}

const rupeeFormat = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 2 });
const countFormat = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 1 });

/** "₹1,25,000": rupees in Indian digit grouping, never shortened. */
export const rupees = (amount: number) => `₹${rupeeFormat.format(amount)}`;
export const count = (n: number) => countFormat.format(n);
