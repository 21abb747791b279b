// Display rules shared by the front-desk boards.

import type { QueueEntry } from '../records';

export const BOARD_QUEUE_POLL_MS = 10_000;
export const HEARTBEAT_MS = 15_000;
/** Loads closer together than this are dropped (an event and a timer firing together). */
export const MIN_LOAD_GAP_MS = 500;
export const DEFAULT_SERVICE_MINUTES = 5;

/** GET /queue/estimated-wait, as held by the board. */
export interface WaitEstimate {
  avgServiceMinutes: number;
  perPatient: Map<string, number>;
}

export function readWaitEstimate(answer: unknown): WaitEstimate {
  const body = (answer && typeof answer === 'object' ? answer : {}) as { avgServiceMinutes?: unknown; perPatient?: unknown };
  const avg = typeof body.avgServiceMinutes === 'number' && body.avgServiceMinutes > 0 ? body.avgServiceMinutes : DEFAULT_SERVICE_MINUTES;
  const perPatient = new Map<string, number>();
  if (Array.isArray(body.perPatient)) {
    for (const item of body.perPatient as { id?: unknown; estimatedMinutes?: unknown }[]) {
      if (item && typeof item.id === 'string' && typeof item.estimatedMinutes === 'number') perPatient.set(item.id, item.estimatedMinutes);
    }
  }
  return { avgServiceMinutes: avg, perPatient };
}

/** Minutes shown for the waiting entry at `position` (0-based). */
export function waitMinutes(entry: QueueEntry, position: number, estimate: WaitEstimate): number {
  const own = estimate.perPatient.get(entry.id);
  if (own) return own;
  return Math.round((position + 1) * estimate.avgServiceMinutes);
}

export function patientCount(n: number): string {
  return `${n} patient${n === 1 ? '' : 's'}`;
}

/** The waiting row's second line: the complaint cut to 50 characters, else age and gender. */
export function waitingDetail(entry: QueueEntry): string {
  const symptoms = entry.patient?.symptoms?.trim();
  if (symptoms) return symptoms.slice(0, 50);
  return `${entry.patient?.age ?? ''}y, ${entry.patient?.gender ?? ''}`;
}

const enInTime = new Intl.DateTimeFormat('en-IN', { hour: '2-digit', minute: '2-digit' });
export function clockTime(iso: string, format: Intl.DateTimeFormat = enInTime): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : format.format(d);
}

/**
 * Runs `load` unless one is still running or the last one started less than
 * MIN_LOAD_GAP_MS ago.
 */
export function throttledLoader(load: () => Promise<void>, now: () => number = Date.now) {
  let running = false;
  let lastStart = -Infinity;
  return async () => {
    const at = now();
    if (running || at - lastStart < MIN_LOAD_GAP_MS) return;
    running = true;
    lastStart = at;
    try {
      await load();
    } finally {
      running = false;
    }
  };
}

/**
 * Orders polls against pushed queues. A poll answer asked for before the latest push is older
 * news than that push: taking it would put the previous patient back in consultation (and the
 * announcers would call them again) until the next poll.
 */
export class QueueFreshness {
  private pushes = 0;

  /** A queue or a call came by push. */
  pushed(): void {
    this.pushes += 1;
  }

  /** Call as a poll starts; the answer says whether its result is still the latest news. */
  pollStarted(): () => boolean {
    const at = this.pushes;
    return () => this.pushes === at;
  }
}
