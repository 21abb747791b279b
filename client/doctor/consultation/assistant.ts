// The clinical assistant's rules that need no screen: the suggestion and chat requests built from
// the patient's record, how an answer lands in the form without overwriting the doctor's work,
// the confidence bands, the chat's message cap and its question tables.

import { serviceError, ApiError } from '../../core/apiClient';
import type { AssistantMessage, Consultation, Patient, PatientReport, PrescribedMedicine } from '../../records';

export const SUGGEST_TIMEOUT_MS = 20_000;
export const AUTO_RUN_DELAY_MS = 300;
export const CHAT_LIMIT = 50;
const REMAINING_FROM = 48;
const CHAT_HISTORY_VISITS = 5;
const CHAT_REPORTS = 5;

export const SUGGESTION_FAILED = 'AI suggestion failed. You can still fill the form manually.';
export const CHAT_TOO_MANY = 'Too many requests. Please wait a moment and try again.';
export const CHAT_UNREACHABLE = "Sorry, I'm unable to respond right now. Please check your connection and try again.";

/** Past visits as "{diagnosis} ({date})", newest first, joined by "; "; undefined when there are none. */
export function visitHistory(consultations: readonly Consultation[], limit?: number): string | undefined {
  const visits = limit === undefined ? consultations : consultations.slice(0, limit);
  if (visits.length === 0) return undefined;
  return visits.map((c) => `${c.diagnosis} (${new Date(c.createdAt).toLocaleDateString()})`).join('; ');
}

/** The medicine names of the latest past visit; undefined when there are none. */
export function currentMedications(consultations: readonly Consultation[]): string[] | undefined {
  const names = (consultations[0]?.medicines ?? []).map((m) => m.name).filter((n) => n.trim() !== '');
  return names.length > 0 ? names : undefined;
}

const someAllergies = (patient: Patient) => (patient.allergies?.length ? [...patient.allergies] : undefined);

/** What the diagnosis-row and card buttons send to POST /ai/suggest. */
export function suggestRequest(opts: {
  patient: Patient;
  consultations: readonly Consultation[];
  symptoms: string;
  language: string;
  regenerate: boolean;
  diagnosis: string;
}): Record<string, unknown> {
  const { patient, consultations, regenerate, diagnosis } = opts;
  const body: Record<string, unknown> = {
    symptoms: opts.symptoms,
    patientAge: patient.age,
    patientGender: patient.gender,
    language: opts.language,
    forceRefresh: regenerate,
  };
  const history = visitHistory(consultations);
  if (history) body.history = history;
  if (regenerate && diagnosis.trim() !== '') body.currentDiagnosis = diagnosis;
  const allergies = someAllergies(patient);
  if (allergies) body.allergies = allergies;
  const current = currentMedications(consultations);
  if (current) body.currentMedications = current;
  return body;
}

/** The patient summary every chat request carries. */
export function chatContext(opts: {
  patient: Patient;
  consultations: readonly Consultation[];
  reports: readonly PatientReport[];
  symptoms: string;
  diagnosis: string;
}): Record<string, unknown> {
  const { patient, consultations, diagnosis } = opts;
  const context: Record<string, unknown> = { symptoms: opts.symptoms, age: patient.age, gender: patient.gender };
  if (typeof patient.weight === 'number') context.weight = patient.weight;
  if (diagnosis.trim() !== '') context.diagnosis = diagnosis;
  const allergies = someAllergies(patient);
  if (allergies) context.allergies = allergies;
  const current = currentMedications(consultations);
  if (current) context.currentMedications = current;
  const history = visitHistory(consultations, CHAT_HISTORY_VISITS);
  if (history) context.history = history;
  const summaries = opts.reports
    .map((r) => r.aiAnalysis?.summary)
    .filter((s): s is string => typeof s === 'string' && s !== '')
    .slice(0, CHAT_REPORTS);
  if (summaries.length > 0) context.recentReports = summaries;
  return context;
}

export interface SuggestionAnswer {
  diagnosis?: string | null;
  medicines?: Partial<PrescribedMedicine>[] | null;
  advice?: string | null;
  notes?: string | null;
  confidence?: number | null;
  warnings?: string[] | null;
}

/** The advice a suggestion brings: `advice`, else `notes`, else nothing. */
export function adviceOf(answer: SuggestionAnswer): string {
  return answer.advice || answer.notes || '';
}

export type ConfidenceTone = 'high' | 'medium' | 'low';

export function confidenceBand(confidence: number): { tone: ConfidenceTone; label: string } {
  if (confidence >= 80) return { tone: 'high', label: 'High' };
  if (confidence >= 50) return { tone: 'medium', label: 'Medium' };
  return { tone: 'low', label: 'Low — consider specialist referral' };
}

/** The fields a suggestion may write. */
export interface SuggestedFields {
  diagnosis: string;
  medicines: PrescribedMedicine[];
  advice: string;
}

/**
 * What an answer changes in the form. A field the doctor changed while the request ran keeps the
 * doctor's value; a regeneration keeps a diagnosis that was already written.
 */
export function applySuggestion(
  now: SuggestedFields,
  sent: SuggestedFields,
  answer: SuggestionAnswer,
  regenerate: boolean,
): Partial<SuggestedFields> {
  const patch: Partial<SuggestedFields> = {};
  if (now.diagnosis === sent.diagnosis && !(regenerate && sent.diagnosis.trim() !== '')) {
    patch.diagnosis = answer.diagnosis ?? '';
  }
  if (now.medicines === sent.medicines) {
    patch.medicines = (answer.medicines ?? []).map((m) => ({
      name: m.name ?? '',
      dosage: m.dosage ?? '',
      frequency: m.frequency ?? '',
      duration: m.duration ?? '',
      instructions: m.instructions ?? '',
    }));
  }
  if (now.advice === sent.advice) patch.advice = adviceOf(answer);
  return patch;
}

// The chat.

export function chatFull(messages: readonly AssistantMessage[]): boolean {
  return messages.length >= CHAT_LIMIT;
}

/** "{n} messages remaining in this session" from the 48th message on; null before. */
export function remainingLine(messages: readonly AssistantMessage[]): string | null {
  if (messages.length < REMAINING_FROM) return null;
  return `${Math.max(0, CHAT_LIMIT - messages.length)} messages remaining in this session`;
}

/** The assistant message a failed chat call becomes. */
export function chatFailureText(err: unknown): string {
  if (err instanceof ApiError && err.status === 429) return CHAT_TOO_MANY;
  return serviceError(err) ?? CHAT_UNREACHABLE;
}

export function isErrorReply(content: string): boolean {
  return content.startsWith('Too many requests') || content.startsWith("Sorry, I'm unable") || content.includes('Please check your connection');
}

export interface Question {
  icon: string;
  text: string;
}

interface QuestionFacts {
  symptoms: string;
  diagnosis: string;
  medicines: readonly PrescribedMedicine[];
  age: number;
  allergies: readonly string[];
}

const namedMedicines = (medicines: readonly PrescribedMedicine[]) =>
  medicines.map((m) => m.name.trim()).filter((n) => n !== '');

const FALLBACK_STARTERS: Question[] = [
  { icon: '📖', text: 'What are WHO guidelines for treating this condition?' },
  { icon: '🧪', text: 'What lab tests should I order?' },
  { icon: '📅', text: 'When should the patient follow up?' },
];

/** The first five starter questions of an empty conversation. */
export function starterQuestions(facts: QuestionFacts): Question[] {
  const out: Question[] = [];
  const symptom = facts.symptoms.split(',')[0].trim().toLowerCase();
  if (symptom) {
    out.push({ icon: '🔍', text: `What could be causing ${symptom}?` }, { icon: '🩺', text: `Differential diagnosis for ${symptom}?` });
  }
  const d = facts.diagnosis.trim();
  if (d) {
    out.push(
      { icon: '💊', text: `Best treatment protocol for ${d}?` },
      { icon: '⚠️', text: `Red flags to watch for with ${d}?` },
      { icon: '📋', text: `When should I refer this patient for ${d}?` },
    );
  }
  const [m1, m2] = namedMedicines(facts.medicines);
  if (m1 && m2) out.push({ icon: '🔄', text: `Any interactions between ${m1} and ${m2}?` });
  if (m1) out.push({ icon: '💊', text: `Side effects of ${m1}?` }, { icon: '🔄', text: `Alternative to ${m1}?` });
  if (m1 && facts.age >= 1 && facts.age <= 11) out.push({ icon: '👶', text: `Safe pediatric dosage of ${m1}?` });
  if (facts.age > 60) out.push({ icon: '👴', text: 'Any dose adjustments needed for elderly patient?' });
  const allergy = facts.allergies[0];
  if (allergy) out.push({ icon: '🚫', text: `Safe alternatives considering allergy to ${allergy}?` });
  if (out.length < 3) {
    for (const q of FALLBACK_STARTERS) if (out.length < 5) out.push(q);
  }
  return out.slice(0, 5);
}

/** Up to three questions offered under the last message. */
export function followUpQuestions(facts: { lastReply: string; diagnosis: string; medicines: readonly PrescribedMedicine[] }): Question[] {
  const out: Question[] = [];
  if (facts.lastReply.toLowerCase().includes('interaction')) out.push({ icon: '🔄', text: "What's the safer alternative?" });
  if (facts.diagnosis.trim()) out.push({ icon: '🧪', text: 'What lab tests should I order?' });
  const [m1] = namedMedicines(facts.medicines);
  if (m1) out.push({ icon: '📋', text: `Dosage adjustment for ${m1} in renal impairment?` });
  out.push({ icon: '📅', text: 'When should this patient follow up?' }, { icon: '📖', text: 'Any relevant clinical guidelines?' });
  return out.slice(0, 3);
}
