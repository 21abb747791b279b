// Fee collection at the front desk: the records, the method table and the rules that merge the
// pending list from its poll and its events.

import { formatDoctor } from '../records';

export type PaymentMethodId = 'cash' | 'upi' | 'card' | 'free_waived';

export interface PaymentMethod {
  id: PaymentMethodId;
  chip: string;
  tile: string;
  /** Classes of the chosen chip and of the revenue tile. */
  tone: string;
}

export const PAYMENT_METHODS: readonly PaymentMethod[] = [
  { id: 'cash', chip: 'Cash', tile: 'Cash', tone: 'border-emerald-300 bg-emerald-50 text-emerald-700' },
  { id: 'upi', chip: 'UPI', tile: 'UPI', tone: 'border-purple-300 bg-purple-50 text-purple-700' },
  { id: 'card', chip: 'Card', tile: 'Card', tone: 'border-blue-300 bg-blue-50 text-blue-700' },
  { id: 'free_waived', chip: 'Waive', tile: 'Waived', tone: 'border-amber-300 bg-amber-50 text-amber-700' },
];

export const PENDING_POLL_MS = 15000;
export const SUMMARY_POLL_MS = 30000;
export const PAYMENT_TONE_HZ = 660;
export const PAYMENT_TONE_SECONDS = 0.2;
export const PAYMENT_TOAST_MS = 6000;

export interface PendingPayment {
  consultationId?: string;
  id?: string;
  tokenNumber?: number | null;
  patientName?: string | null;
  doctorName?: string | null;
  isFollowUp?: boolean;
  visitNumber?: number;
  consultationFee: number;
  paymentNotes?: string | null;
  createdAt?: string;
}

export interface DayPayment {
  id: string;
  patientName?: string | null;
  paymentStatus: string;
  paymentMethod?: string | null;
  paymentAmount?: number | null;
  consultationFee?: number | null;
  paymentCollectedAt?: string | null;
}

export interface DaySummary {
  totalCollected: number;
  totalPending: number;
  countPaid: number;
  countPending: number;
  countWaived: number;
  byMethod: Partial<Record<PaymentMethodId, number>>;
  payments: DayPayment[];
}

/** The item's key: its consultation, else its own id. */
export function paymentKey(item: PendingPayment): string {
  return item.consultationId ?? item.id ?? '';
}

export const payerName = (name: string | null | undefined) => name || 'Patient';

/** A new request goes to the front, unless its consultation is listed already. */
export function withRequested(list: readonly PendingPayment[], item: PendingPayment): PendingPayment[] {
  const key = paymentKey(item);
  if (list.some((p) => paymentKey(p) === key)) return [...list];
  return [item, ...list];
}

export function withoutPayment(list: readonly PendingPayment[], key: string): PendingPayment[] {
  return list.filter((p) => paymentKey(p) !== key);
}

/** "Dr. " and the doctor's name, however the name was stored. */
export const doctorLine = (name: string | null | undefined) => formatDoctor(name ?? '');

const rupeeFormat = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 2 });
/** An amount in Indian digit grouping, without a currency sign. */
export const rupees = (amount: number | null | undefined) => rupeeFormat.format(amount ?? 0);

/** The method id as the collection toast names it: "UPI", "FREE_WAIVED". */
export const methodWord = (method: string) => method.toUpperCase();

/** The entries the revenue panel lists: those paid or waived. */
export function settledPayments(summary: DaySummary): DayPayment[] {
  return (summary.payments ?? []).filter((p) => p.paymentStatus === 'paid' || p.paymentStatus === 'waived');
}

/** The badge of a revenue entry: "Waived" for a waiver, else the method in upper case. */
export function revenueBadge(p: DayPayment): string {
  if (p.paymentMethod === 'free_waived') return 'Waived';
  return (p.paymentMethod ?? '').toUpperCase();
}

/**
 * The count behind "Payments Due". It starts from the pending list read once at open and then
 * follows the events only. A consultation counts once however often it is requested (the
 * service may repeat "paymentRequested"), and a settled one is taken off once, so the count
 * never drops below 0.
 */
export class DueCount {
  private readonly due = new Set<string>();
  private readonly settled = new Set<string>();

  /** The answer of the one read at open; anything but a list counts as empty. */
  started(reply: unknown): void {
    if (!Array.isArray(reply)) return;
    for (const item of reply as PendingPayment[]) this.requested(paymentKey(item));
  }

  requested(key: string): void {
    if (!this.settled.has(key)) this.due.add(key);
  }

  updated(key: string): void {
    this.settled.add(key);
    this.due.delete(key);
  }

  get value(): number {
    return this.due.size;
  }
}
