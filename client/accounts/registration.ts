import { isIndianMobile } from '../records/format';

/** The registration form as typed; `referralSource` is a source word, "sales:" and a code, or empty. */
export interface RegistrationForm {
  name: string;
  email: string;
  phone: string;
  password: string;
  confirmPassword: string;
  clinicName: string;
  city: string;
  state: string;
  district: string;
  taluka: string;
  referralSource: string;
}

export const emptyRegistration = (): RegistrationForm => ({
  name: '',
  email: '',
  phone: '',
  password: '',
  confirmPassword: '',
  clinicName: '',
  city: '',
  state: '',
  district: '',
  taluka: '',
  referralSource: '',
});

export const SALES_PREFIX = 'sales:';

/** "How did you hear about us?": the source words and their labels. */
export const REFERRAL_SOURCES: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'friend', label: 'Friend / Colleague' },
  { value: 'website', label: 'Website' },
  { value: 'social_media', label: 'Social Media' },
  { value: 'google', label: 'Google Search' },
  { value: 'other', label: 'Other' },
];

/** A typed referral code: upper case, only A–Z, 0–9, "_" and "-", at most 20 characters. */
export function filterReferralCode(text: string): string {
  return text
    .toUpperCase()
    .replace(/[^A-Z0-9_-]/g, '')
    .slice(0, 20);
}

/** The phone field keeps digits only, at most ten. */
export function filterPhone(text: string): string {
  return text.replace(/\D/g, '').slice(0, 10);
}

/** What stops the form before any call, or null when it may be sent. */
export function formProblem(form: RegistrationForm): string | null {
  if (form.password !== form.confirmPassword) return 'Passwords do not match';
  if (!isIndianMobile(form.phone)) return 'Please enter a valid 10-digit Indian mobile number';
  return null;
}

/**
 * The body of the registration call: every field but the confirmation and the source;
 * district and taluka only when given; a referral code or a source word, never both.
 */
export function registrationBody(form: RegistrationForm): Record<string, string> {
  const { confirmPassword: _confirm, referralSource, district, taluka, ...rest } = form;
  const body: Record<string, string> = { ...rest };
  if (district) body.district = district;
  if (taluka) body.taluka = taluka;
  if (referralSource.startsWith(SALES_PREFIX)) {
    const code = referralSource.slice(SALES_PREFIX.length);
    if (code) body.referralCode = code;
  } else if (referralSource) {
    body.referralSource = referralSource;
  }
  return body;
}
