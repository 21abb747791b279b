// The consultation form's rules that do not need a screen: the opening fee and language, the
// allergy check, the fee, incomplete medicine rows, the dosage taken from a picked medicine,
// and the body that POST /consultations receives.

import { clinicToday } from '../../core/clinicDay';
import {
  prescriptionText,
  vitalsToSend,
  type AssistantMessage,
  type PrescribedMedicine,
  type VisitInfo,
  type Vitals,
} from '../../records';

export const DEFAULT_FEE = '500';

/** The fee a form opens with: a follow-up's suggested fee, else the clinic's, else the draft's, else 500. */
export function openingFee(opts: { clinicFee?: number | null; visitInfo?: VisitInfo | null; draftFee?: string | null }): string {
  const { clinicFee, visitInfo, draftFee } = opts;
  if (visitInfo?.isFollowUp && typeof visitInfo.suggestedFee === 'number') return String(visitInfo.suggestedFee);
  if (typeof clinicFee === 'number') return String(clinicFee);
  if (draftFee) return draftFee;
  return DEFAULT_FEE;
}

/** The language of suggestions and printing: the doctor's choice, else the clinic's, else English. */
export function prescriptionLanguageOf(clinic?: string | null, doctor?: string | null): string {
  if (doctor?.trim()) return doctor;
  if (clinic?.trim()) return clinic;
  return 'en';
}

/**
 * The named medicines that may conflict with an allergy: the name holds the allergy or the
 * allergy holds the name, in any letter case. A blank allergy (or name) matches nothing.
 */
export function allergyConflicts(allergies: readonly string[] | null | undefined, medicines: readonly PrescribedMedicine[]): string[] {
  const known = (allergies ?? []).map((a) => a.trim().toLowerCase()).filter((a) => a !== '');
  if (known.length === 0) return [];
  return medicines
    .filter((m) => m.name.trim() !== '')
    .filter((m) => {
      const name = m.name.trim().toLowerCase();
      return known.some((a) => name.includes(a) || a.includes(name));
    })
    .map((m) => m.name);
}

/** A medicine the service's clinical knowledge puts in an allergy group of the patient's. */
export interface GroupConflict {
  medicine: string;
  /** The allergy group ("penicillin"); empty when the names merely hold one another. */
  group: string;
}

/**
 * The medicines the allergy question names, in prescription order: those of an allergy group
 * named with it, "Amoxicillin (penicillin group)", and those the text rule finds as they are.
 */
export function allergyQuestionNames(medicines: readonly PrescribedMedicine[], textConflicts: readonly string[], groupConflicts: readonly GroupConflict[]): string[] {
  const names: string[] = [];
  for (const m of medicines) {
    if (m.name.trim() === '') continue;
    const grouped = groupConflicts.find((c) => c.medicine === m.name && c.group.trim() !== '');
    if (grouped) names.push(`${m.name} (${grouped.group} group)`);
    else if (textConflicts.includes(m.name) || groupConflicts.some((c) => c.medicine === m.name)) names.push(m.name);
  }
  return names;
}

export function allergyWarning(allergies: readonly string[], conflicts: readonly string[]): string {
  return (
    `Warning: The following medicines may conflict with patient allergies (${allergies.join(', ')}):\n\n` +
    `${conflicts.join(', ')}\n\nDo you want to proceed anyway?`
  );
}

/** The fee as a number of rupees, or null when it is not a number above 0. */
export function parseFee(text: string): number | null {
  if (!/^\s*\d+(\.\d+)?\s*$/.test(text)) return null;
  const fee = Number.parseFloat(text);
  return Number.isFinite(fee) && fee > 0 ? fee : null;
}

export const REQUIRED_MEDICINE_FIELDS = ['name', 'dosage', 'frequency', 'duration'] as const;
export type RequiredMedicineField = (typeof REQUIRED_MEDICINE_FIELDS)[number];

/** The first medicine row with an empty required field, and that field; null when all are complete. */
export function firstIncompleteRow(medicines: readonly PrescribedMedicine[]): { index: number; field: RequiredMedicineField } | null {
  for (let index = 0; index < medicines.length; index++) {
    const field = REQUIRED_MEDICINE_FIELDS.find((f) => medicines[index][f].trim() === '');
    if (field) return { index, field };
  }
  return null;
}

/**
 * The dosage for a picked medicine: its first dosage, unless its name carries a number (Dolo 650)
 * and one of several dosages holds that number.
 */
export function dosageFor(name: string, dosages: readonly string[]): string {
  const first = dosages[0] ?? '';
  const digits = /\d+/.exec(name)?.[0];
  if (!digits || dosages.length < 2) return first;
  return dosages.find((d) => d.includes(digits)) ?? first;
}

/** The form as the workspace holds it. */
export interface ConsultationForm {
  diagnosis: string;
  medicines: PrescribedMedicine[];
  notes: string;
  advice: string;
  followUpDate: string;
  consultationFee: string;
  vitals: Vitals;
  examination: string;
  investigations: string[];
}

export interface SaveExtras {
  staffNote: string;
  chat: readonly AssistantMessage[];
  suggestion?: { confidence?: number | null; warnings?: readonly string[] | null } | null;
}

/** The body of POST /consultations; optional keys only when they carry something. */
export function consultationBody(patientId: string, form: ConsultationForm, fee: number, extras: SaveExtras): Record<string, unknown> {
  const named = form.medicines.filter((m) => m.name.trim() !== '');
  const body: Record<string, unknown> = {
    patientId,
    diagnosis: form.diagnosis,
    prescriptionText: prescriptionText(named),
    medicines: named.map(({ name, dosage, frequency, duration, instructions }) => ({ name, dosage, frequency, duration, instructions })),
    notes: form.notes,
    advice: form.advice,
    consultationFee: fee,
    followUpDate: form.followUpDate || null,
  };
  const vitals = vitalsToSend(form.vitals);
  if (vitals) body.vitals = vitals;
  if (form.examination.trim()) body.examination = form.examination.trim();
  if (form.investigations.length > 0) body.investigations = [...form.investigations];
  if (extras.staffNote.trim()) body.paymentNotes = extras.staffNote.trim();
  if (extras.chat.length > 0) body.aiChatHistory = extras.chat.map(({ role, content, timestamp }) => ({ role, content, timestamp }));
  if (typeof extras.suggestion?.confidence === 'number') body.aiConfidence = extras.suggestion.confidence;
  if (extras.suggestion?.warnings?.length) body.aiWarnings = [...extras.suggestion.warnings];
  return body;
}

/** Today where the clinic is (YYYY-MM-DD), not on this computer: a draft's day, and the earliest follow-up. */
export const localDate = (): string => clinicToday();
