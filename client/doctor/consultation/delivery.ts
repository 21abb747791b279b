// How the saved view follows a prescription's delivery: the WhatsApp status as events, polls
// and refusals report it, and when to ask the service again.

export type WhatsAppStatus = 'pending' | 'sent' | 'delivered' | 'read' | 'failed';
export type EmailStatus = 'pending' | 'sent' | 'failed';

export interface WhatsAppState {
  /** null once the doctor has skipped WhatsApp. */
  status: WhatsAppStatus | null;
  error: string | null;
  noCredits: boolean;
}

export interface WhatsAppUpdate {
  status?: unknown;
  error?: unknown;
  noCredits?: unknown;
}

const SENT_ORDER: readonly string[] = ['sent', 'delivered', 'read'];
const KNOWN: readonly string[] = ['pending', ...SENT_ORDER, 'failed'];

export const isSent = (status: WhatsAppStatus | null) => status !== null && SENT_ORDER.includes(status);
export const isSettled = (status: WhatsAppStatus | null) => isSent(status) || status === 'failed';

/** A status never moves back within sent, delivered, read; a failure from any source wins. */
export function mergeWhatsApp(current: WhatsAppState, update: WhatsAppUpdate): WhatsAppState {
  let { status } = current;
  const next = typeof update.status === 'string' && KNOWN.includes(update.status) ? (update.status as WhatsAppStatus) : null;
  if (next === 'failed') status = next;
  else if (next && isSent(status)) {
    if (SENT_ORDER.indexOf(next) > SENT_ORDER.indexOf(status as string)) status = next;
  } else if (next) status = next;
  const error = typeof update.error === 'string' && update.error ? update.error : current.error;
  const noCredits = update.noCredits === true ? true : current.noCredits;
  if (status === current.status && error === current.error && noCredits === current.noCredits) return current;
  return { status, error, noCredits };
}

export const FIRST_POLL_MS = 1_500;
export const LOOP_START_MS = 3_000;

/** The wait before the next loop poll, once `polls` polls have been made. */
export function pollDelay(polls: number): number {
  if (polls > 10) return 10_000;
  if (polls > 5) return 5_000;
  return 3_000;
}
