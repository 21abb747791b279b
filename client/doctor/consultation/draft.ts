// The unsaved form of one patient, kept in the client store so that a reload, a crash or a
// sign-out loses nothing. A draft belongs to the day it was written: a form abandoned on an
// earlier day never comes back into today's visit.

import type { ClientStore } from '../../core/clientStore';
import { emptyVitals, type PrescribedMedicine, type Vitals } from '../../records';
import type { ConsultationForm } from './rules';

export const DRAFT_DELAY_MS = 2_000;

export const draftKey = (patientId: string) => `consultation-draft-${patientId}`;

const TEXT_KEYS = ['diagnosis', 'notes', 'advice', 'followUpDate', 'consultationFee', 'examination'] as const;

const isText = (v: unknown): v is string => typeof v === 'string' && v !== '';

function isMedicine(v: unknown): v is PrescribedMedicine {
  return !!v && typeof v === 'object' && typeof (v as PrescribedMedicine).name === 'string';
}

function asVitals(v: unknown): Vitals | undefined {
  if (!v || typeof v !== 'object') return undefined;
  const vitals = emptyVitals();
  for (const key of Object.keys(vitals) as (keyof Vitals)[]) {
    const value = (v as Record<string, unknown>)[key];
    if (typeof value === 'string') vitals[key] = value;
  }
  return vitals;
}

/**
 * The stored draft's non-empty values, to lay over a fresh form. A draft of another day is
 * removed and ignored; one that does not parse is ignored.
 */
export function restoreDraft(store: ClientStore, patientId: string, today: string): Partial<ConsultationForm> | null {
  let text: string | null;
  try {
    text = store.get(draftKey(patientId));
  } catch {
    return null;
  }
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const draft = value as Record<string, unknown>;
  if (draft.day !== today) {
    try {
      store.remove(draftKey(patientId));
    } catch {
      // a store that refuses changes nothing for the form
    }
    return null;
  }
  const out: Partial<ConsultationForm> = {};
  for (const key of TEXT_KEYS) if (isText(draft[key])) out[key] = draft[key];
  const vitals = asVitals(draft.vitals);
  if (vitals) out.vitals = vitals;
  if (Array.isArray(draft.medicines) && draft.medicines.length > 0 && draft.medicines.every(isMedicine)) {
    out.medicines = (draft.medicines as PrescribedMedicine[]).map((m) => ({
      name: m.name,
      dosage: String(m.dosage ?? ''),
      frequency: String(m.frequency ?? ''),
      duration: String(m.duration ?? ''),
      instructions: String(m.instructions ?? ''),
    }));
  }
  if (Array.isArray(draft.investigations) && draft.investigations.length > 0) {
    out.investigations = draft.investigations.filter((i): i is string => typeof i === 'string');
  }
  return out;
}

/** Worth keeping: a diagnosis, a named medicine, notes or advice. Vitals alone are not. */
export function draftWorthKeeping(form: ConsultationForm): boolean {
  return form.diagnosis !== '' || form.medicines.some((m) => m.name !== '') || form.notes !== '' || form.advice !== '';
}

/** Writes the draft 2 s after the last change; a form with nothing worth keeping leaves the stored draft alone. */
export class DraftWriter {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly store: ClientStore,
    private readonly patientId: string,
    private readonly today: () => string,
  ) {}

  changed(form: ConsultationForm): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.write(form), DRAFT_DELAY_MS);
  }

  /** The consultation was saved: nothing is written any more, and the draft goes. */
  discard(): void {
    this.cancel();
    try {
      this.store.remove(draftKey(this.patientId));
    } catch {
      // nothing to do: the next restore is of today's saved visit at worst
    }
  }

  cancel(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  private write(form: ConsultationForm): void {
    this.timer = undefined;
    if (!draftWorthKeeping(form)) return;
    const { diagnosis, medicines, notes, advice, followUpDate, consultationFee, vitals, examination, investigations } = form;
    try {
      this.store.set(
        draftKey(this.patientId),
        JSON.stringify({ diagnosis, medicines, notes, advice, followUpDate, consultationFee, vitals, examination, investigations, day: this.today() }),
      );
    } catch {
      // a full or refusing store must not disturb the doctor's typing
    }
  }
}
