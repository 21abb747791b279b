// The records the kiosk page reads from the service's kiosk endpoints.
import type { CustomSymptom } from '../records/symptomCatalog';
import type { Gender, QueueEntry } from '../records/types';

/** GET /kiosk/{orgId}: the clinic behind the organisation's kiosk. */
export interface KioskClinic {
  name: string;
  address?: string | null;
  city?: string | null;
  /** The clinic the heartbeat names; with a token its presence starts the live updates. */
  kioskClinicId?: string | null;
  announcementLanguage?: string | null;
  voiceGender?: string | null;
  kioskEnabled?: boolean;
  [field: string]: unknown;
}

/** GET /kiosk/{orgId}/doctors */
export interface KioskDoctor {
  id: string;
  name: string;
  profilePhotoUrl?: string | null;
  degree?: string | null;
  specialization?: string | null;
  qualification?: string | null;
  registrationClosed?: boolean;
}

export type SymptomInputMode = 'checklist' | 'text' | 'both';

/** GET /kiosk/{orgId}/doctor/{doctorId}/preferences */
export interface KioskDoctorPreferences {
  announcementLanguage?: string | null;
  voiceGender?: string | null;
  announcementTemplate?: string | null;
  nextPatientTemplate?: string | null;
  symptomInputMode?: SymptomInputMode | null;
  symptomChecklist?: string[] | null;
  customSymptoms?: CustomSymptom[] | null;
}

/** What the register view offers for symptoms, from the chosen doctor's preferences. */
export interface SymptomSettings {
  symptomInputMode: SymptomInputMode | null;
  symptomChecklist: string[] | null;
  customSymptoms: CustomSymptom[] | null;
}

export const NO_SYMPTOM_SETTINGS: SymptomSettings = { symptomInputMode: null, symptomChecklist: null, customSymptoms: null };

/** The call wording the kiosk remembers: from the fixed or only doctor, then from events. */
export interface AnnouncementSettings {
  language?: string | null;
  voiceGender?: string | null;
  announcementTemplate?: string | null;
  nextPatientTemplate?: string | null;
}

/** A queue entry as the kiosk shows it: always with a patient (QR mode gets masked names). */
export type KioskQueueEntry = Omit<QueueEntry, 'patient'> & { patient: { id?: string; name: string; age?: number | null; gender?: Gender | string | null } };

/** GET /kiosk/{orgId}/estimated-wait */
export interface WaitEstimate {
  avgServiceMinutes?: number | null;
  perPatient?: { id: string; estimatedMinutes: number }[] | null;
}

/** GET /kiosk/{orgId}/lookup: kiosk mode names the patient; QR mode answers alike for every number. */
export interface KioskLookup {
  found: boolean;
  /** QR mode: a returning patient's details wait for the date-of-birth check. */
  dobCheck?: boolean;
  patient?: { name: string; age?: number | null; gender?: Gender | string | null; email?: string | null; dob?: string | null } | null;
}

/** POST /kiosk/{orgId}/verify-dob: the details, and the proof a registration carries. */
export interface KioskDobCheck {
  patient: { name: string; age?: number | null; gender?: Gender | string | null; email?: string | null };
  dobCheckToken: string;
}

/** POST /kiosk/{orgId}/register */
export interface KioskRegistration {
  name: string;
  age: number;
  gender: Gender;
  phone: string;
  email?: string;
  dob?: string;
  symptoms: string;
  doctorId?: string;
  doctorName?: string;
  source: 'kiosk' | 'kiosk-qr';
  dobCheckToken?: string;
}

export interface KioskRegistrationReply {
  tokenNumber: number;
  patientName: string;
  queuePosition: number;
  estimatedWaitMinutes?: number | null;
  duplicate?: boolean;
  message?: string | null;
}

/** A `doctorPrefsUpdated` event as the kiosk stream carries it. */
export interface DoctorPrefsUpdate extends KioskDoctorPreferences {
  doctorId: string;
  name?: string | null;
  degree?: string | null;
  specialization?: string | null;
  qualification?: string | null;
  profilePhotoUrl?: string | null;
}
