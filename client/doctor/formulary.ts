// Records and form rules of the doctor's formulary.
import type { PrescribedMedicine } from '../records';

export interface FormularyMedicine {
  name: string;
  composition?: string | null;
  defaultDosage?: string | null;
  defaultFrequency?: string | null;
  defaultDuration?: string | null;
  defaultInstructions?: string | null;
  usageCount: number;
  addedManually: boolean;
}

export interface FormularyTemplate {
  id: string;
  name: string;
  condition: string;
  conditionKeywords: string[];
  medicines: PrescribedMedicine[];
  advice?: string | null;
  usageCount: number;
}

export interface Formulary {
  medicines: FormularyMedicine[];
  templates: FormularyTemplate[];
}

/** One row of the medicine catalogue's search. */
export interface DrugEntry {
  id: string;
  name: string;
  composition1?: string | null;
  composition2?: string | null;
  manufacturerName?: string | null;
  packSizeLabel?: string | null;
}

export const DRUG_SEARCH_PAUSE_MS = 300;
export const DRUG_SEARCH_MIN_CHARS = 2;

export interface MedicineForm {
  name: string;
  composition: string;
  defaultDosage: string;
  defaultFrequency: string;
  defaultDuration: string;
  defaultInstructions: string;
}

export function emptyMedicineForm(): MedicineForm {
  return { name: '', composition: '', defaultDosage: '', defaultFrequency: '', defaultDuration: '', defaultInstructions: '' };
}

/** The non-empty active ingredients joined by " + ". */
export function compositionOf(d: Pick<DrugEntry, 'composition1' | 'composition2'>): string {
  return [d.composition1, d.composition2].filter((c): c is string => !!c && c.trim() !== '').join(' + ');
}

/** A picked catalogue entry fills the name, composition and dosage and clears the other defaults. */
export function formFromDrug(d: DrugEntry): MedicineForm {
  return { ...emptyMedicineForm(), name: d.name, composition: compositionOf(d), defaultDosage: d.packSizeLabel ?? '' };
}

/** The non-empty of dosage, frequency and duration joined by " · ", or "—". */
export function defaultsLine(m: FormularyMedicine): string {
  const parts = [m.defaultDosage, m.defaultFrequency, m.defaultDuration].filter((p): p is string => !!p && p.trim() !== '');
  return parts.length ? parts.join(' · ') : '—';
}

export type UsageTone = 'green' | 'blue' | 'grey';

/** Green from 10 uses, blue from 3, grey below. */
export function usageTone(count: number): UsageTone {
  if (count >= 10) return 'green';
  if (count >= 3) return 'blue';
  return 'grey';
}

/** Comma-separated keywords, each trimmed, empty parts dropped. */
export function splitKeywords(text: string): string[] {
  return text
    .split(',')
    .map((k) => k.trim())
    .filter((k) => k !== '');
}

export interface TemplateForm {
  name: string;
  condition: string;
  keywords: string;
  advice: string;
  medicines: PrescribedMedicine[];
}

export interface TemplateBody {
  name: string;
  condition: string;
  conditionKeywords: string[];
  medicines: PrescribedMedicine[];
  advice?: string;
}

/** What "Save Template" sends: named rows only, and the advice only when given. */
export function templateBody(form: TemplateForm): TemplateBody {
  const body: TemplateBody = {
    name: form.name,
    condition: form.condition,
    conditionKeywords: splitKeywords(form.keywords),
    medicines: form.medicines.filter((m) => m.name.trim() !== ''),
  };
  if (form.advice.trim() !== '') body.advice = form.advice;
  return body;
}

/** The path that removes a medicine: the name is one encoded segment, "/" included. */
export function medicinePath(name: string): string {
  return `/formulary/medicines/${encodeURIComponent(name)}`;
}
