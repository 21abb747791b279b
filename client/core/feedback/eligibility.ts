// When the doctor's workspace may ask for a rating: once a month at most, never three times in
// one month after the doctor said "Maybe later", and never to those it does not concern.
import { isInternalRole } from '../roles';

export interface FeedbackState {
  dismissCount?: number;
  lastPromptCycle?: string;
}

const DAY_MS = 86_400_000;
export const MAX_DISMISSALS = 3;

/** The month a dismissal counts in: local year and two-digit month, "2027-01". */
export function currentCycle(now: Date): string {
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
}

export function dismissalsThisCycle(state: FeedbackState | undefined, now: Date): number {
  return state?.lastPromptCycle === currentCycle(now) ? (state.dismissCount ?? 0) : 0;
}

/** Whole days since the last feedback, or undefined when there was none (or it cannot be read). */
export function daysSince(lastFeedbackAt: string | null | undefined, now: Date): number | undefined {
  if (!lastFeedbackAt) return undefined;
  const at = Date.parse(lastFeedbackAt);
  return Number.isNaN(at) ? undefined : Math.floor((now.getTime() - at) / DAY_MS);
}

export function isEligible(user: { role?: string; pharmaSponsored?: boolean } | null | undefined): boolean {
  return !!user && !isInternalRole(user.role) && !user.pharmaSponsored;
}

export interface PromptInputs {
  /** Both reads answered. A failed read leaves this false for the page load: a doctor who rated last week must not be asked again. */
  loaded: boolean;
  submitted: boolean;
  user: { role?: string; pharmaSponsored?: boolean } | null | undefined;
  lastFeedbackAt: string | null | undefined;
  state: FeedbackState | undefined;
  now: Date;
}

export function shouldShowFeedback(p: PromptInputs): boolean {
  if (!p.loaded || p.submitted || !isEligible(p.user)) return false;
  if (dismissalsThisCycle(p.state, p.now) >= MAX_DISMISSALS) return false;
  const days = daysSince(p.lastFeedbackAt, p.now);
  return days === undefined || days >= 30;
}
