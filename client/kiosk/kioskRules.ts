// The kiosk page's rules, kept free of React so that each can be read and tested as a table.
import { findSymptom, symptomCatalog, type CustomSymptom, type SymptomCategory } from '../records/symptomCatalog';
import type { KioskQueueEntry, SymptomInputMode, WaitEstimate } from './kioskTypes';
import type { QueueEntry } from '../records/types';

export const TOKEN_KEY = 'kiosk-token';
export const TOKEN_EXPIRES_KEY = 'kiosk-token-expires';
export const TOKEN_LIFETIME_MS = 43_200_000;
export const COOLDOWN_MS = 10_000;
export const cooldownKey = (orgId: string) => `kiosk_cooldown_${orgId}`;

/** The window's kiosk token at opening; an expired one is removed. A token without expiry stays. */
export function openingToken(store: Pick<Storage, 'getItem' | 'removeItem'>, now: number): string | null {
  const token = store.getItem(TOKEN_KEY);
  const expires = store.getItem(TOKEN_EXPIRES_KEY);
  if (token && expires !== null && Number(expires) <= now) {
    store.removeItem(TOKEN_KEY);
    store.removeItem(TOKEN_EXPIRES_KEY);
    return null;
  }
  return token;
}

/** Every entry with a patient: the public queue may name it only by `patientName`. */
export function withPatient(entry: QueueEntry): KioskQueueEntry {
  if (entry.patient) return { ...entry, patient: entry.patient };
  return { ...entry, patient: { name: entry.patientName || 'Patient' } };
}

export interface ShownQueue {
  waiting: KioskQueueEntry[];
  current: KioskQueueEntry | undefined;
  done: number;
}

/** The selected or fixed doctor's entries with the unassigned ones, else the whole queue. */
export function shownQueue(queue: readonly KioskQueueEntry[], doctorId: string | null): ShownQueue {
  const shown = doctorId ? queue.filter((e) => !e.doctorId || e.doctorId === doctorId) : queue;
  return {
    waiting: shown.filter((e) => e.status === 'WAITING'),
    current: shown.find((e) => e.status === 'CURRENT'),
    done: shown.filter((e) => e.status === 'COMPLETED').length,
  };
}

/** Minutes for the waiting entry at `index` (0-based): the service's own figure, else by the average. */
export function estimateFor(entry: Pick<QueueEntry, 'id'>, index: number, estimate: WaitEstimate | null): number {
  const own = estimate?.perPatient?.find((p) => p.id === entry.id)?.estimatedMinutes;
  if (own) return own;
  const average = estimate?.avgServiceMinutes || 5;
  return Math.round((index + 1) * average);
}

/** The catalog cut to the doctor's checklist, empty categories dropped, their own symptoms last. */
export function offeredCategories(checklist: readonly string[] | null, custom: readonly CustomSymptom[] | null): SymptomCategory[] {
  const allowed = checklist ? new Set(checklist) : null;
  const categories = symptomCatalog
    .map((c) => ({ ...c, symptoms: allowed ? c.symptoms.filter((s) => allowed.has(s.id)) : c.symptoms }))
    .filter((c) => c.symptoms.length > 0);
  if (custom?.length) categories.push({ id: 'other', en: 'Other', hi: 'अन्य', symptoms: custom });
  return categories;
}

/** A picked symptom's English label: the catalog's, else the doctor's own, else its id. */
export function symptomLabel(id: string, custom: readonly CustomSymptom[] | null): string {
  return findSymptom(id)?.en ?? custom?.find((s) => s.id === id)?.en ?? id;
}

/** The `symptoms` a registration sends: picked labels, then the typed text. */
export function symptomsText(picked: readonly string[], typed: string, custom: readonly CustomSymptom[] | null): string {
  return [picked.map((id) => symptomLabel(id, custom)).join(', '), typed.trim()].filter(Boolean).join(', ');
}

export const inputModeOf = (mode: SymptomInputMode | null | undefined): SymptomInputMode => mode ?? 'both';

export interface SubmitInput {
  name: string;
  phone: string;
  symptoms: string;
  registering: boolean;
  /** The page's host name: the cool-down does not apply on the machine itself. */
  host: string;
  lastRegistration: number | null;
  now: number;
}

/** What a submit meets, in order: 'ignore', an error text, or 'send'. */
export function submitCheck(input: SubmitInput): { kind: 'ignore' } | { kind: 'error'; text: string } | { kind: 'send' } {
  if (!input.name || !input.phone) return { kind: 'ignore' };
  if (!input.symptoms) return { kind: 'error', text: 'Please select at least one symptom' };
  if (input.registering) return { kind: 'ignore' };
  if (!/^[6-9]\d{9}$/.test(input.phone)) return { kind: 'error', text: 'Please enter a valid 10-digit mobile number' };
  if (input.host !== 'localhost' && input.host !== '127.0.0.1' && input.lastRegistration !== null) {
    const elapsed = input.now - input.lastRegistration;
    if (elapsed < COOLDOWN_MS) return { kind: 'error', text: `Please wait ${Math.ceil((COOLDOWN_MS - elapsed) / 1000)} seconds before registering again` };
  }
  return { kind: 'send' };
}

/** The whole number of an age text; 0 when empty or not a number. */
export function ageNumber(text: string): number {
  const n = parseInt(text, 10);
  return Number.isFinite(n) ? n : 0;
}
