// The field pages' rules: what an onboarding sends, how products and samples are read, and the
// UTC calendar day visits are checked against.

export const QUALIFICATIONS = ['MBBS', 'BAMS', 'BHMS', 'BDS', 'MD', 'MS', 'DNB', 'Other'] as const;

export interface PharmaDoctor {
  id?: string;
  name: string;
  email: string;
  qualification?: string;
  degree?: string;
  isActive: boolean;
  orgId: string;
}

export interface PharmaClinic {
  id: string;
  name: string;
  city: string;
  state: string;
  district?: string;
  phone: string;
  isActive: boolean;
}

export interface Sample {
  medicineName: string;
  quantity: number;
}

export interface FieldVisit {
  id: string;
  doctorId: string;
  doctorName: string;
  orgId: string;
  visitDate: string;
  productsDiscussed: string[];
  samplesGiven: Sample[];
  notes: string;
  nextVisitDate?: string;
  repName: string;
}

export const ONBOARDING_FIELDS = [
  'clinicName',
  'clinicPhone',
  'clinicEmail',
  'clinicPincode',
  'clinicAddress',
  'clinicCity',
  'clinicState',
  'clinicDistrict',
  'doctorName',
  'doctorEmail',
  'doctorPhone',
  'doctorQualification',
  'doctorDegree',
] as const;
export type OnboardingForm = Record<(typeof ONBOARDING_FIELDS)[number], string>;
export const EMPTY_ONBOARDING = Object.fromEntries(ONBOARDING_FIELDS.map((f) => [f, ''])) as OnboardingForm;

const OPTIONAL = new Set(['clinicDistrict', 'doctorPhone', 'doctorQualification', 'doctorDegree']);

/** Every field as typed; the optional ones only when not empty. */
export function onboardingBody(form: OnboardingForm): Partial<OnboardingForm> {
  const body: Partial<OnboardingForm> = {};
  for (const f of ONBOARDING_FIELDS) if (!OPTIONAL.has(f) || form[f] !== '') body[f] = form[f];
  return body;
}

/** "a, b,,c " → ["a", "b", "c"]. */
export function splitProducts(text: string): string[] {
  return text
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '');
}

/** The integer part of the typed quantity, or 1 when that is zero or not a number. */
export function sampleQuantity(text: string): number {
  const n = parseInt(text, 10);
  return Number.isFinite(n) && n !== 0 ? n : 1;
}

/** Today's date on the UTC calendar, YYYY-MM-DD. */
export function utcToday(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** "2025-03-05" → "5 Mar 2025". */
export function visitDateText(date: string): string {
  const [y, m, d] = date.split('-').map(Number);
  if (!y || !m || !d) return date;
  return new Intl.DateTimeFormat('en-IN', { day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' }).format(new Date(Date.UTC(y, m - 1, d)));
}

/** "Pune, Maharashtra (Haveli)". */
export function clinicLocation(c: Pick<PharmaClinic, 'city' | 'state' | 'district'>): string {
  return `${c.city}, ${c.state}${c.district ? ` (${c.district})` : ''}`;
}

/** "3 products", "1 sample". */
export function countLabel(n: number, word: string): string {
  return `${n} ${word}${n > 1 ? 's' : ''}`;
}
