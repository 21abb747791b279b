import { doctorSpecializations, findDoctorSpecialization, type DoctorSpecialization } from './doctorSpecializations';

/** The qualification a list of degree chips stands for: the first standard one, else "OTHER", else none. */
export function qualificationOf(chips: readonly string[]): string {
  return chips.find((c) => findDoctorSpecialization(c)) ?? (chips.length > 0 ? 'OTHER' : '');
}

/** The degree line printed on prescriptions. */
export const degreeLine = (chips: readonly string[]): string => chips.join(', ');

/**
 * What the degree field offers for the typed text: the standard qualifications not yet chosen
 * whose key or specialization contains it (all of them for no text), and the text itself as a
 * custom degree when it is neither a standard key nor already chosen.
 */
export function degreeSuggestions(typed: string, chips: readonly string[]): { standard: DoctorSpecialization[]; custom: string | null } {
  const text = typed.trim();
  const needle = text.toLowerCase();
  const standard = doctorSpecializations.filter(
    (s) => !chips.includes(s.key) && (s.key.toLowerCase().includes(needle) || s.specialization.toLowerCase().includes(needle)),
  );
  const isKey = doctorSpecializations.some((s) => s.key.toLowerCase() === needle);
  return { standard, custom: text && !isKey && !chips.includes(text) ? text : null };
}

/** The chips with one more degree: empty text and a degree already there change nothing. */
export function addDegree(chips: readonly string[], text: string): string[] {
  const degree = text.trim();
  return degree && !chips.includes(degree) ? [...chips, degree] : [...chips];
}
