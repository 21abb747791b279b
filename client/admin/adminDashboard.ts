// The clinic administrator's day at a glance: the service's answer and the few rules that turn
// its figures into what the dashboard shows.
import { api } from '../core/apiClient';
import { formatDoctor, patientInitials } from '../records/format';

export interface DashboardStats {
  todayPatients: number;
  yesterdayPatients: number;
  inQueueCount: number;
  todayRevenue: number;
  yesterdayRevenue: number;
  avgWaitMinutes: number;
  todayConsultations: number;
  yesterdayConsultations: number;
}
export interface LiveQueueEntry {
  tokenNumber: number;
  patientName: string;
  doctorName: string | null;
  status: string;
}
export interface DoctorDay {
  id: string;
  name: string;
  patients: number;
  revenue: number;
}
export interface RecentConsultation {
  doctorName: string;
  fee: number;
  time: string;
}
export interface WeekDay {
  day: string;
  patients: number;
}
export interface AdminDashboard {
  stats: DashboardStats;
  liveQueue: LiveQueueEntry[];
  doctorPerformance: DoctorDay[];
  recentPatients: RecentConsultation[];
  weeklyTrend: WeekDay[];
}
export interface CreditBalance {
  total: number;
  free: number;
  paid: number;
  lowBalance: boolean;
  criticalBalance: boolean;
}

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** The dashboard's answer; lists the service left out are empty, a shapeless answer fails. */
export async function loadDashboard(): Promise<AdminDashboard> {
  const { data } = await api.get<Partial<AdminDashboard>>('/analytics/admin-dashboard');
  if (!data || typeof data !== 'object' || !data.stats || typeof data.stats !== 'object') throw new Error('Unexpected dashboard answer');
  return {
    stats: data.stats,
    liveQueue: list(data.liveQueue),
    doctorPerformance: list(data.doctorPerformance),
    recentPatients: list(data.recentPatients),
    weeklyTrend: list(data.weeklyTrend),
  };
}

/** The credit balance, or null when it cannot be read: the dashboard then leaves its card out. */
export async function loadBalance(): Promise<CreditBalance | null> {
  try {
    const { data } = await api.get<CreditBalance>('/whatsapp-credits/balance');
    return data && typeof data === 'object' && typeof data.total === 'number' ? data : null;
  } catch {
    return null;
  }
}

export interface ChangeMarker {
  direction: 'up' | 'down';
  difference: number;
}

/** Today against yesterday; none when both are the same (both 0 included). */
export function changeMarker(today: number, yesterday: number): ChangeMarker | null {
  if (today === yesterday) return null;
  return { direction: today > yesterday ? 'up' : 'down', difference: Math.abs(today - yesterday) };
}

export type CreditLevel = 'critical' | 'low' | 'healthy';

export function creditLevel(balance: Pick<CreditBalance, 'lowBalance' | 'criticalBalance'>): CreditLevel {
  if (balance.criticalBalance) return 'critical';
  return balance.lowBalance ? 'low' : 'healthy';
}

const grouped = new Intl.NumberFormat('en-IN');

/** "WhatsApp Credits: 1,250 (100 free + 1,150 paid)" */
export function creditText(balance: Pick<CreditBalance, 'total' | 'free' | 'paid'>): string {
  return `WhatsApp Credits: ${grouped.format(balance.total)} (${grouped.format(balance.free)} free + ${grouped.format(balance.paid)} paid)`;
}

/** A doctor's avatar: the first letters of the first two words of the name as shown ("Dr. Deri Der" → "DD"). */
export const doctorAvatar = (name: string) => patientInitials(formatDoctor(name));
