import { checklistForDegrees, degreeChips, initialSpecialization, isStandardQualification, type DoctorPreferences } from './doctorPreferences';

export interface ClinicDefaults {
  announcementLanguage: string;
  prescriptionLanguage: string;
  voiceGender: string;
  kioskEnabled: boolean;
}

/** What the tabs edit: the preference record, the kiosk switch and whether the checklist was picked by hand. */
export interface SettingsForm {
  prefs: DoctorPreferences;
  kioskEnabled: boolean;
  checklistByHand: boolean;
}

export type EditForm = (change: (form: SettingsForm) => SettingsForm) => void;

/** The form as a stored preference record and the clinic's defaults open it. */
export function formOf(prefs: DoctorPreferences, clinic: ClinicDefaults): SettingsForm {
  const chips = degreeChips(prefs.degree);
  const stored = Array.isArray(prefs.symptomChecklist) ? prefs.symptomChecklist : null;
  return {
    prefs: {
      ...prefs,
      phone: prefs.phone ?? '',
      specialization: initialSpecialization(prefs),
      symptomChecklist: stored ?? (chips.some(isStandardQualification) ? checklistForDegrees(chips) : null),
    },
    kioskEnabled: clinic.kioskEnabled,
    checklistByHand: stored !== null,
  };
}
