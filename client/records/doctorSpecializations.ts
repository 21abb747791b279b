// Standard qualifications offered wherever a doctor's qualification is chosen.
// Each names the symptom categories that suit the specialty by default.

export interface DoctorSpecialization {
  /** The qualification, also used as its label. */
  key: string;
  label: string;
  specialization: string;
  /** Symptom catalog category ids. */
  categories: readonly string[];
}

const BROAD = ['general', 'head-throat', 'stomach', 'chest', 'bones-joints', 'skin', 'womens-health', 'follow-up'];

function row(key: string, specialization: string, categories: readonly string[]): DoctorSpecialization {
  return { key, label: key, specialization, categories };
}

export const doctorSpecializations: readonly DoctorSpecialization[] = [
  row('MBBS', 'General Medicine', BROAD),
  row('MD', 'General Medicine', BROAD),
  row('MS', 'General Surgery', ['general', 'stomach', 'chest', 'bones-joints', 'skin', 'follow-up']),
  row('BAMS', 'Ayurveda', BROAD),
  row('BHMS', 'Homeopathy', BROAD),
  row('BDS', 'Dentistry', ['dental', 'follow-up']),
  row('MDS', 'Dentistry', ['dental', 'follow-up']),
  row('BPT', 'Physiotherapy', ['bones-joints', 'general', 'follow-up']),
  row('MPT', 'Physiotherapy', ['bones-joints', 'general', 'follow-up']),
  row('DGO', 'Gynaecology', ['womens-health', 'general', 'stomach', 'follow-up']),
  row('BUMS', 'Unani Medicine', BROAD),
  row('BNYS', 'Naturopathy', BROAD),
  row('DNB', 'General Medicine', BROAD),
];

/** The qualification keys in table order. */
export const doctorSpecializationKeys: readonly string[] = doctorSpecializations.map((s) => s.key);

export function findDoctorSpecialization(key: string | null | undefined): DoctorSpecialization | undefined {
  if (!key) return undefined;
  return doctorSpecializations.find((s) => s.key === key);
}

/** The specialty of a qualification key, or undefined for an empty or unknown key. */
export function specializationOf(key: string | null | undefined): string | undefined {
  return findDoctorSpecialization(key)?.specialization;
}
