// The walk-in form's rules: what the phone field accepts, when the returning-patient lookup
// runs, and what is sent when the doctor registers the patient.

import { isIndianMobile, type Gender, type Patient } from '../../records';

export const PHONE_LENGTH = 10;

/** Digits only, at most ten, whatever was typed or pasted. */
export function phoneInput(text: string): string {
  return text.replace(/\D/g, '').slice(0, PHONE_LENGTH);
}

export interface WalkInForm {
  phone: string;
  name: string;
  age: string;
  gender: Gender;
  symptoms: string;
  returning: Pick<Patient, 'name' | 'age' | 'gender'> | null;
}

export interface WalkInBody {
  name: string;
  age: number;
  gender: string;
  phone: string;
  symptoms: string;
}

export type WalkInCheck = { ok: true; body: WalkInBody } | { ok: false; error: string };

export const FILL_ALL_FIELDS = 'Please fill all required fields';
export const INVALID_MOBILE = 'Please enter a valid 10-digit mobile number';

/** The body of POST /queue/walk-in, or the error to show instead. */
export function walkInSubmission(form: WalkInForm): WalkInCheck {
  const name = form.returning ? form.returning.name : form.name.trim();
  let age = 0;
  if (form.returning) age = form.returning.age;
  else {
    const typed = Number.parseInt(form.age, 10);
    if (Number.isFinite(typed)) age = typed;
  }
  const gender = form.returning ? form.returning.gender : form.gender;
  const symptoms = form.symptoms.trim();
  if (!name || !form.phone || !symptoms) return { ok: false, error: FILL_ALL_FIELDS };
  if (!isIndianMobile(form.phone)) return { ok: false, error: INVALID_MOBILE };
  return { ok: true, body: { name, age, gender, phone: form.phone, symptoms } };
}
