// The doctor's preference record and the settings form's rules: which kiosk symptoms follow
// from the doctor's degrees, how the primary qualification and specialization follow the degree
// chips, and what a save sends.

import { doctorSpecializations, findDoctorSpecialization, symptomCatalog, type CustomSymptom } from '../../records';

export type SymptomInputMode = 'both' | 'checklist' | 'text';

/** GET and PATCH /users/me/preferences, keys as on the wire. */
export interface DoctorPreferences {
  name: string;
  email: string;
  phone: string | null;
  announcementLanguage: string | null;
  voiceGender: 'female' | 'male' | null;
  announcementTemplate: string | null;
  nextPatientTemplate: string | null;
  prescriptionLanguage: string | null;
  qualification: string | null;
  degree: string | null;
  specialization: string | null;
  registrationNumber: string | null;
  signatureData: string | null;
  profilePhotoUrl: string | null;
  followUpEnabled?: boolean;
  symptomInputMode?: SymptomInputMode;
  symptomChecklist: string[] | null;
  customSymptoms: CustomSymptom[] | null;
  preferredManufacturers: string[] | null;
  /** The kiosk page's address for this doctor, built by the service from its public address. */
  kioskUrl?: string | null;
}

export const PHOTO_MAX_BYTES = 100_000;
export const SIGNATURE_MAX_BYTES = 200 * 1024;
export const TEMPLATE_MAX_LENGTH = 300;
export const MAX_MANUFACTURERS = 10;
export const IMAGE_TYPES = ['image/jpeg', 'image/png', 'image/webp'];

const ALL_CATEGORY_IDS = symptomCatalog.map((c) => c.id);

/** "MBBS, MD ,, Diabetology" -> ["MBBS", "MD", "Diabetology"]. */
export function degreeChips(degree: string | null | undefined): string[] {
  return (degree ?? '')
    .split(',')
    .map((d) => d.trim())
    .filter(Boolean);
}

export const isStandardQualification = (key: string) => !!findDoctorSpecialization(key);

/**
 * The symptom categories that suit a set of degrees: the union of the standard ones' default
 * categories in order of first appearance; every category when none is standard.
 */
export function relevantCategories(chips: readonly string[]): string[] {
  const out: string[] = [];
  for (const chip of chips) {
    for (const id of findDoctorSpecialization(chip)?.categories ?? []) if (!out.includes(id)) out.push(id);
  }
  return out.length ? out : [...ALL_CATEGORY_IDS];
}

export const coversAllCategories = (categories: readonly string[]) => ALL_CATEGORY_IDS.every((id) => categories.includes(id));

/** The ids of the symptoms of these categories, in catalog order. */
export function symptomsOfCategories(categories: readonly string[]): string[] {
  return symptomCatalog.filter((c) => categories.includes(c.id)).flatMap((c) => c.symptoms.map((s) => s.id));
}

/** The checklist that follows from the degrees: null (all symptoms) when every category suits them. */
export function checklistForDegrees(chips: readonly string[]): string[] | null {
  const categories = relevantCategories(chips);
  return coversAllCategories(categories) ? null : symptomsOfCategories(categories);
}

/** After a degree change: a checklist set by hand stays, otherwise it follows the degrees. */
export function recomputeChecklist(current: string[] | null, setByHand: boolean, chips: readonly string[]): string[] | null {
  return setByHand ? current : checklistForDegrees(chips);
}

/** The specialization shown on opening: the stored one, else that of the stored qualification. */
export function initialSpecialization(prefs: Pick<DoctorPreferences, 'specialization' | 'qualification'>): string {
  return prefs.specialization || findDoctorSpecialization(prefs.qualification)?.specialization || '';
}

export interface DegreeFields {
  degree: string;
  qualification: string;
  specialization: string;
}

/**
 * The fields after the chips changed. The specialization follows the new primary qualification
 * only while it is empty or still the previous primary's own; a typed one stays.
 */
export function withChips(fields: DegreeFields, chips: readonly string[]): DegreeFields {
  const primary = chips.find(isStandardQualification) ?? (chips.length ? 'OTHER' : '');
  const previousAuto = findDoctorSpecialization(fields.qualification)?.specialization ?? '';
  const automatic = !fields.specialization || fields.specialization === previousAuto;
  return {
    degree: chips.join(', '),
    qualification: primary,
    specialization: automatic ? (findDoctorSpecialization(primary)?.specialization ?? '') : fields.specialization,
  };
}

/** The standard qualifications still offered for the typed text. */
export function qualificationOptions(chips: readonly string[], typed: string) {
  const t = typed.trim().toLowerCase();
  return doctorSpecializations.filter(
    (s) => !chips.includes(s.key) && (s.key.toLowerCase().includes(t) || s.specialization.toLowerCase().includes(t)),
  );
}

const textOrNull = (value: string | null | undefined) => (value && value.trim() ? value.trim() : null);
const listOrNull = <T>(list: T[] | null | undefined) => (list && list.length ? list : null);

/** What a save sends to PATCH /users/me/preferences. */
export function preferencesPatch(form: DoctorPreferences) {
  return {
    name: form.name.trim(),
    email: form.email.trim(),
    phone: (form.phone ?? '').trim(),
    announcementLanguage: form.announcementLanguage || null,
    voiceGender: form.voiceGender || null,
    prescriptionLanguage: form.prescriptionLanguage || null,
    announcementTemplate: form.announcementTemplate || null,
    nextPatientTemplate: form.nextPatientTemplate || null,
    qualification: form.qualification || null,
    degree: textOrNull(form.degree),
    specialization: textOrNull(form.specialization),
    registrationNumber: textOrNull(form.registrationNumber),
    signatureData: form.signatureData,
    profilePhotoUrl: form.profilePhotoUrl,
    followUpEnabled: form.followUpEnabled !== false,
    symptomInputMode: form.symptomInputMode ?? 'both',
    symptomChecklist: form.symptomChecklist,
    customSymptoms: listOrNull(form.customSymptoms),
    preferredManufacturers: listOrNull(form.preferredManufacturers),
  };
}

/**
 * The clinic's kiosk switch as a save sends it: only when the doctor changed it here, so a page
 * opened before another doctor's switch does not undo it.
 */
export function kioskPatch(loaded: boolean, current: boolean): { kioskEnabled: boolean } | null {
  return loaded === current ? null : { kioskEnabled: current };
}

/** A picked chip toggled in the checklist; null (all) starts from every catalog symptom. */
export function toggleSymptom(checklist: string[] | null, id: string): string[] {
  const from = checklist ?? symptomCatalog.flatMap((c) => c.symptoms.map((s) => s.id));
  return from.includes(id) ? from.filter((s) => s !== id) : [...from, id];
}
