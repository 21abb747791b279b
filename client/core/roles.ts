/** The user record as the service returns it and the store keeps it. */
export interface User {
  id: string;
  name: string;
  email: string;
  role: string;
  clinicId?: string | null;
  orgId?: string | null;
  pharmaId?: string | null;
  pharmaSponsored?: boolean;
  mustChangePassword?: boolean;
  onboardingComplete?: boolean;
  profilePhotoUrl?: string | null;
  [field: string]: unknown;
}

export type Role =
  | 'doctor'
  | 'staff'
  | 'admin'
  | 'pharma_admin'
  | 'pharma_rep'
  | 'superadmin'
  | 'marketing'
  | 'support';

export const INTERNAL_ROLES: readonly string[] = ['superadmin', 'marketing', 'support', 'pharma_admin', 'pharma_rep'];

export function isInternalRole(role: string | undefined): boolean {
  return !!role && INTERNAL_ROLES.includes(role);
}

const HOME_ROUTES: Record<string, string> = {
  superadmin: '/superadmin/dashboard',
  admin: '/admin/dashboard',
  doctor: '/doctor/dashboard',
  staff: '/staff/dashboard',
  marketing: '/marketing/referrals',
  support: '/support/dashboard',
  pharma_admin: '/pharma/dashboard',
  pharma_rep: '/pharma/doctors',
};

export function homeRoute(role: string | undefined): string | undefined {
  return role && Object.hasOwn(HOME_ROUTES, role) ? HOME_ROUTES[role] : undefined;
}

/** Where a user goes right after signing in. */
export function landingRoute(user: User): string {
  if (user.mustChangePassword) return '/change-password';
  if (isInternalRole(user.role)) return homeRoute(user.role) ?? '/superadmin/dashboard';
  if (user.onboardingComplete === false) return '/onboarding';
  if (user.role === 'admin' && (user.pharmaSponsored || user.pharmaId)) return '/doctor/dashboard';
  return homeRoute(user.role) ?? '/doctor/dashboard';
}

const COUNTS_AS: Record<string, readonly string[]> = {
  superadmin: ['superadmin', 'admin', 'doctor', 'staff', 'marketing', 'support', 'pharma_admin', 'pharma_rep'],
  admin: ['admin', 'doctor', 'staff'],
  doctor: ['doctor'],
  staff: ['staff'],
  marketing: ['marketing'],
  support: ['support'],
  pharma_admin: ['pharma_admin', 'pharma_rep'],
  pharma_rep: ['pharma_rep'],
};

export function rolesCountedAs(role: string): readonly string[] {
  return Object.hasOwn(COUNTS_AS, role) ? COUNTS_AS[role] : [role];
}

/** A guard admits a user when any admitted role is among those the user's role counts as; no roles admits anyone. */
export function isAdmitted(role: string, admitted: readonly string[]): boolean {
  if (admitted.length === 0) return true;
  const counted = rolesCountedAs(role);
  return admitted.some((r) => counted.includes(r));
}

/** Initials: the first letters of the name's words, upper-cased, at most two. */
export function initials(name: string | undefined): string {
  return (name ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((w) => w[0])
    .join('')
    .toUpperCase()
    .slice(0, 2);
}

/** "pharma_admin" → "Pharma Admin" */
export function roleLabel(role: string | undefined): string {
  return (role ?? '')
    .replace(/_/g, ' ')
    .replace(/(^|\s)(\S)/g, (_m, gap: string, c: string) => gap + c.toUpperCase());
}
