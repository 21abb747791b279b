// The onboarding wizard's rules, apart from the page: where it starts, what it sends and what it
// puts on the clipboard.

export const STEPS = ['Terms & Conditions', 'Clinic Details', 'Add Your Team', 'All Set!'] as const;

/** The version of the terms the terms page shows and the first step accepts. */
export const TERMS_VERSION = '2.0';

export type TeamRole = 'doctor' | 'staff';

export interface TeamMember {
  name: string;
  email: string;
  role: TeamRole;
}

export interface ClinicProfile {
  address: string;
  pincode: string;
  phone: string;
  consultationFee: string;
  language: string;
  announcementLanguage: string;
  voiceGender: string;
}

export const defaultProfile = (): ClinicProfile => ({
  address: '',
  pincode: '',
  phone: '',
  consultationFee: '500',
  language: 'en',
  announcementLanguage: 'mr',
  voiceGender: 'female',
});

export const LANGUAGES = [
  { value: 'en', label: 'English' },
  { value: 'mr', label: 'Marathi' },
  { value: 'hi', label: 'Hindi' },
];
export const VOICES = [
  { value: 'female', label: 'Female' },
  { value: 'male', label: 'Male' },
];

export interface OnboardingStatus {
  steps?: { termsAccepted?: boolean; clinicDetails?: boolean };
  clinicDetails?: Partial<Record<keyof ClinicProfile, string | number | null>>;
  teamMembers?: TeamMember[];
  loginUrl?: string;
}

/**
 * Whether the stored user may be in the wizard: without one it simply starts; a record that
 * does not parse, or one whose onboarding is not exactly unfinished, belongs at the sign-in.
 */
export function startRule(storedUser: string | null): 'start' | 'login' {
  if (storedUser === null) return 'start';
  try {
    const user = JSON.parse(storedUser) as { onboardingComplete?: unknown } | null;
    return user && typeof user === 'object' && user.onboardingComplete === false ? 'start' : 'login';
  } catch {
    return 'login';
  }
}

/** The step a return to the wizard opens at, from what the service recorded. */
export function resumeStep(steps: OnboardingStatus['steps']): number {
  if (steps?.termsAccepted && steps.clinicDetails) return 2;
  if (steps?.termsAccepted) return 1;
  return 0;
}

/** The saved details over the defaults, each as the form holds it (text). */
export function profileFrom(details: OnboardingStatus['clinicDetails']): ClinicProfile {
  const profile = defaultProfile();
  for (const key of Object.keys(profile) as (keyof ClinicProfile)[]) {
    const value = details?.[key];
    if (value !== undefined && value !== null && value !== '') profile[key] = String(value);
  }
  return profile;
}

/** The fee as sent: a blank or zero fee is the usual 500. */
export function feeValue(text: string): number {
  const fee = Number(text);
  return Number.isFinite(fee) && fee !== 0 ? fee : 500;
}

export function clinicBody(profile: ClinicProfile) {
  return { ...profile, consultationFee: feeValue(profile.consultationFee) };
}

export const roleTitle = (role: string) => role.charAt(0).toUpperCase() + role.slice(1);

/** The first word of a name, for the doctor form of an owner who is the doctor too. */
export const firstWord = (name: string | undefined) => (name ?? '').trim().split(/\s+/)[0] ?? '';

export function memberText(m: TeamMember): string {
  const role = roleTitle(m.role);
  return [
    `Halvora - ${role} Account`,
    '',
    `Name: ${m.name}`,
    `Role: ${role}`,
    `Email: ${m.email}`,
    '',
    'A setup email has been sent. Click the link in the email to set your password and get started.',
  ].join('\n');
}

/** Every member's account in one text, with the address the team signs in at. */
export function teamText(members: TeamMember[], loginUrl: string): string {
  const blocks = members.map((m) => [`${roleTitle(m.role)} Account`, `Name: ${m.name}`, `Email: ${m.email}`].join('\n'));
  return [
    'Halvora — Team Accounts Created',
    '='.repeat(30),
    '',
    blocks.join('\n\n'),
    '',
    'Each team member will receive a setup email to set their password.',
    `Login at: ${loginUrl}`,
  ].join('\n');
}

/** Which invite panels are open once the invited list is known. */
export function panelsFor(members: TeamMember[], current: { doctor: boolean; staff: boolean }) {
  const hasDoctor = members.some((m) => m.role === 'doctor');
  const hasStaff = members.some((m) => m.role === 'staff');
  return {
    doctor: hasDoctor ? false : current.doctor,
    staff: hasDoctor && !hasStaff ? true : current.staff,
  };
}
