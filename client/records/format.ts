// Display helpers for people: doctors' names, patients' phones, avatars, gender.

import type { Gender } from './types';

// "Dr" counts as a title only when it stands alone: "Dr.", "Dr " or just "Dr".
// A name that merely begins with those letters (Drishti, Dravid) keeps them.
const DOCTOR_TITLE = /^dr(?:\.|(?=\s)|$)\s*/i;

/** A doctor's name with exactly one "Dr. " in front; empty for an absent name. */
export function formatDoctor(name: string | null | undefined): string {
  if (!name) return '';
  const rest = name.trimStart().replace(DOCTOR_TITLE, '').trim();
  if (!rest) return name;
  // "dr mehta" reads "Dr. Mehta": the name after the title starts with a capital.
  return `Dr. ${rest.charAt(0).toUpperCase()}${rest.slice(1)}`;
}

/** A patient's phone as "+91 98765 43210"; text that is no Indian mobile number stays as given. */
export function formatPatientPhone(phone: string | null | undefined): string {
  if (!phone) return '';
  const digits = phone.replace(/\D/g, '');
  if (digits.length === 10) return `+91 ${digits.slice(0, 5)} ${digits.slice(5)}`;
  if (digits.length === 12 && digits.startsWith('91')) {
    return `+${digits.slice(0, 2)} ${digits.slice(2, 7)} ${digits.slice(7)}`;
  }
  return phone;
}

/** Up to two upper-case initials from the first character of each space-separated word. */
export function patientInitials(name: string | null | undefined): string {
  const parts = (name ?? '').split(' ');
  const initials = parts.map((p) => Array.from(p)[0] ?? '').join('');
  return Array.from(initials.toUpperCase()).slice(0, 2).join('');
}

// One background per initial letter; letters cycle through the palette.
const AVATAR_COLOURS = [
  'bg-sky-100 text-sky-800',
  'bg-teal-100 text-teal-800',
  'bg-emerald-100 text-emerald-800',
  'bg-amber-100 text-amber-800',
  'bg-rose-100 text-rose-800',
  'bg-violet-100 text-violet-800',
  'bg-indigo-100 text-indigo-800',
  'bg-orange-100 text-orange-800',
] as const;

/** Tailwind classes for an avatar, chosen by the name's first letter ("a" when empty). */
export function avatarColour(name: string | null | undefined): string {
  const first = (Array.from(name ?? '')[0] ?? 'a').toLowerCase();
  const code = first.codePointAt(0) ?? 97;
  return AVATAR_COLOURS[Math.abs(code - 97) % AVATAR_COLOURS.length];
}

/** "M", "F" or "O" for compact lists. */
export function genderLetter(gender: Gender | string | null | undefined): 'M' | 'F' | 'O' {
  if (gender === 'MALE') return 'M';
  if (gender === 'FEMALE') return 'F';
  return 'O';
}

/** An Indian mobile number: 10 digits, the first 6 to 9. */
export function isIndianMobile(phone: string): boolean {
  return /^[6-9]\d{9}$/.test(phone);
}

/** "DOB: " and the stored date as written; empty when there is none. */
export function dobLabel(dob: string | null | undefined): string {
  return dob ? `DOB: ${dob}` : '';
}

/** "Visit #3" */
export function visitNumberLabel(visitNumber: number): string {
  return `Visit #${visitNumber}`;
}
