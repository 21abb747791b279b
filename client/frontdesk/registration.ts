// The registration form and the request bodies built from it.

import { clinicToday } from '../core/clinicDay';
import type { Gender, LookupConsultation, Patient, PatientCreate, PatientLookup, PatientUpdate } from '../records';

export interface RegistrationForm {
  name: string;
  age: string;
  gender: Gender;
  email: string;
  symptoms: string;
  dob: string;
}

export const emptyForm = (): RegistrationForm => ({ name: '', age: '', gender: 'MALE', email: '', symptoms: '', dob: '' });

export type LookupState =
  | { status: 'idle' }
  | { status: 'loading' }
  | { status: 'done'; patient: Patient | null; consultations: LookupConsultation[] };

export function lookupResult(reply: PatientLookup): LookupState {
  const patient = reply.found && reply.patient ? reply.patient : null;
  return { status: 'done', patient, consultations: patient ? (reply.consultations ?? []) : [] };
}

function asGender(value: unknown): Gender {
  return value === 'FEMALE' || value === 'OTHER' ? value : 'MALE';
}

/** The form as a found patient fills it: email and today's symptoms start empty. */
export function formFromPatient(patient: Patient): RegistrationForm {
  return {
    name: patient.name ?? '',
    age: patient.age === null || patient.age === undefined ? '' : String(patient.age),
    gender: asGender(patient.gender),
    email: '',
    symptoms: '',
    dob: patient.dob ?? '',
  };
}

/**
 * POST /patients. A returning patient is sent under the stored name, age and
 * gender (the form shows no inputs for them) and never with an email; empty
 * optional fields are left out rather than sent as empty text.
 */
export function patientBody(phone: string, form: RegistrationForm, returning: Patient | null): PatientCreate {
  const body: PatientCreate = returning
    ? { name: returning.name, age: returning.age, gender: returning.gender, phone, symptoms: form.symptoms.trim() }
    : {
        name: form.name.trim(),
        age: Number.parseInt(form.age, 10),
        gender: form.gender,
        phone,
        symptoms: form.symptoms.trim(),
      };
  const email = form.email.trim();
  if (!returning && email) body.email = email;
  if (form.dob) body.dob = form.dob;
  return body;
}

export interface EditForm {
  name: string;
  age: string;
  gender: Gender;
  height: string;
  weight: string;
  dob: string;
}

export const emptyEditForm = (): EditForm => ({ name: '', age: '', gender: 'MALE', height: '', weight: '', dob: '' });

export function editFormFromPatient(patient: Patient): EditForm {
  const num = (v: number | null | undefined) => (v === null || v === undefined ? '' : String(v));
  return {
    name: patient.name ?? '',
    age: num(patient.age),
    gender: asGender(patient.gender),
    height: num(patient.height),
    weight: num(patient.weight),
    dob: patient.dob ?? '',
  };
}

export function updateBody(edit: EditForm): PatientUpdate {
  const decimal = (v: string) => {
    const n = Number.parseFloat(v);
    return v.trim() === '' || Number.isNaN(n) ? null : n;
  };
  return {
    name: edit.name.trim(),
    age: Number.parseInt(edit.age, 10),
    gender: edit.gender,
    height: decimal(edit.height),
    weight: decimal(edit.weight),
    dob: edit.dob ? edit.dob : null,
  };
}

/** Today where the clinic is, as a date input writes it: the latest date of birth allowed. */
export const todayIso = (): string => clinicToday();

/** Symptoms with dictated text appended after a single space. */
export function appendDictation(symptoms: string, text: string): string {
  return symptoms ? `${symptoms} ${text}` : text;
}

const visitDate = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: '2-digit', year: 'numeric' });

/** A visit's date as day/month/year. */
export function formatVisitDate(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : visitDate.format(d);
}

const wholeNumber = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 0 });

/** A file's size in whole kilobytes. */
export function fileSizeLabel(bytes: number): string {
  return `${wholeNumber.format(Math.round(bytes / 1024))} KB`;
}

export const REPORT_TYPES = 'image/jpeg,image/png,image/webp,application/pdf';
export const GENDER_OPTIONS: ReadonlyArray<{ value: Gender; label: string }> = [
  { value: 'MALE', label: 'Male' },
  { value: 'FEMALE', label: 'Female' },
  { value: 'OTHER', label: 'Other' },
];
