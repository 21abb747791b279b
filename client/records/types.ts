// Records exchanged with the service. Field names are the JSON keys on the wire;
// absent optional fields and null are treated alike by every reader.

/** ISO-8601 date-time text, as the service sends it. */
export type Timestamp = string;
/** A plain calendar date YYYY-MM-DD, exactly as a date input yields it. */
export type CalendarDate = string;

export const GENDERS = ['MALE', 'FEMALE', 'OTHER'] as const;
export type Gender = (typeof GENDERS)[number];

export interface Patient {
  id: string;
  name: string;
  age: number;
  /** "MALE", "FEMALE" or "OTHER"; kept as text because the service owns the value. */
  gender: Gender | string;
  phone: string;
  email?: string | null;
  dob?: CalendarDate | null;
  symptoms: string;
  height?: number | null;
  weight?: number | null;
  allergies?: string[] | null;
  createdAt: Timestamp;
  /** Only in the single-patient read, newest first. */
  consultations?: Consultation[] | null;
}

export const QUEUE_STATUSES = ['WAITING', 'CURRENT', 'COMPLETED'] as const;
export type QueueStatus = (typeof QUEUE_STATUSES)[number];

/** The patient summary carried inside a queue entry. */
export interface QueuePatient {
  id: string;
  name: string;
  age?: number | null;
  gender?: Gender | string | null;
  /** Today's complaint; may be empty. */
  symptoms?: string | null;
}

export interface QueueEntry {
  id: string;
  tokenNumber: number;
  status: QueueStatus | string;
  patient?: QueuePatient | null;
  /** The kiosk's public queue view names the patient here instead of `patient`. */
  patientName?: string | null;
  /** "kiosk", "kiosk-qr", "walk-in"; anything else means the front desk. */
  source?: string | null;
  missedCount?: number | null;
  createdAt: Timestamp;
  calledAt?: Timestamp | null;
  completedAt?: Timestamp | null;
  doctorId?: string | null;
  doctorName?: string | null;
  /** The doctor who called the entry; an unassigned entry is theirs from the call on. */
  calledBy?: string | null;
}

export interface PrescribedMedicine {
  name: string;
  dosage: string;
  frequency: string;
  duration: string;
  instructions: string;
}

/** Vital signs exactly as typed: bp mmHg, pulse bpm, temp °F, spo2 %, weight kg, height cm. */
export interface Vitals {
  bp: string;
  pulse: string;
  temp: string;
  spo2: string;
  weight: string;
  height: string;
}

export type AssistantRole = 'user' | 'assistant';

export interface AssistantMessage {
  role: AssistantRole;
  /** Markdown when the role is "assistant". */
  content: string;
  timestamp: Timestamp;
}

export type PaymentMethod = 'cash' | 'upi' | 'card' | 'free_waived';

export interface Consultation {
  id: string;
  patientId: string;
  diagnosis: string;
  medicines: PrescribedMedicine[];
  prescriptionText: string;
  advice: string;
  notes: string;
  consultationFee: number;
  followUpDate: CalendarDate | null;
  vitals?: Vitals | null;
  examination?: string | null;
  investigations?: string[] | null;
  paymentNotes?: string | null;
  aiChatHistory?: AssistantMessage[] | null;
  aiConfidence?: number | null;
  aiWarnings?: string[] | null;
  createdAt: Timestamp;
  doctorName?: string | null;
  doctor?: { name: string } | null;
  /** "paid", "waived", anything else is pending. */
  paymentStatus?: string | null;
  paymentMethod?: PaymentMethod | string | null;
  paymentAmount?: number | null;
  paymentCollectedAt?: Timestamp | null;
}

export const LAB_VALUE_STATUSES = ['normal', 'high', 'low', 'critical'] as const;
export type LabValueStatus = (typeof LAB_VALUE_STATUSES)[number];

export interface LabValue {
  parameter: string;
  value: string;
  unit: string;
  normalRange: string;
  status: LabValueStatus | string;
}

export interface ReportAnalysis {
  summary: string;
  redFlags?: string[] | null;
  abnormalValues?: string[] | null;
  trends?: string[] | null;
  extractedValues?: LabValue[] | null;
  keyFindings?: string[] | null;
  clinicalNotes: string;
}

export interface PatientReport {
  id: string;
  fileName: string;
  /** MIME type. */
  fileType: string;
  blobUrl: string;
  uploadedAt: Timestamp;
  aiAnalysis?: ReportAnalysis | null;
}

export interface SavedPrescription {
  id: string;
  name: string;
  diagnosis: string;
  medicines: PrescribedMedicine[];
  /** Carries the patient advice text of the template. */
  notes: string;
}

export interface VisitInfo {
  isFollowUp: boolean;
  suggestedFee: number;
  visitNumber: number;
}

export interface MedicineSuggestion {
  name: string;
  category: string;
  dosages: string[];
  frequencies: string[];
}

// Request and answer shapes of the patient, queue and report calls.

/** GET /patients with `page` and `limit`. */
export interface PatientPage {
  patients: Patient[];
  hasMore: boolean;
}

/** One of the recent visits in the phone lookup answer. */
export interface LookupConsultation {
  id: string;
  createdAt: Timestamp;
  doctorName?: string | null;
  diagnosis: string;
}

/** GET /patients/lookup?phone=… */
export interface PatientLookup {
  found: boolean;
  patient?: Patient | null;
  consultations?: LookupConsultation[] | null;
}

/** POST /patients: create or reuse the patient with this phone in the clinic. */
export interface PatientCreate {
  name: string;
  age: number;
  gender: Gender | string;
  phone: string;
  email?: string;
  dob?: CalendarDate;
  symptoms: string;
}

/** PATCH /patients/{patientId} */
export interface PatientUpdate {
  name: string;
  age: number;
  gender: Gender | string;
  height: number | null;
  weight: number | null;
  dob: CalendarDate | null;
}

/** POST /queue/add */
export interface QueueAddRequest {
  patientId: string;
  symptoms: string;
  doctorId?: string;
  doctorName?: string;
}

export interface QueueAddResponse {
  tokenNumber: number;
}

/** POST /queue/walk-in */
export interface WalkInRequest {
  name: string;
  age: number;
  gender: Gender | string;
  phone: string;
  symptoms: string;
}

/** The answer's `id` is the patient under which the consultation is opened. */
export interface WalkInResponse {
  id: string;
}

/** POST /queue/skip and POST /queue/remove */
export interface QueueEntryRequest {
  queueId: string;
}

/** POST /consultations answers the new consultation's id. */
export interface ConsultationCreated {
  id: string;
}
