import { navItemsFor } from './navigation';
import { homeRoute, initials, isAdmitted, landingRoute, roleLabel, type User } from './roles';

const user = (fields: Partial<User>): User => ({ id: 'u', name: 'Asha Rao', email: 'a@x.in', role: 'doctor', ...fields });

describe('landing after sign-in', () => {
  it.each([
    ['forced password change wins over everything', { role: 'superadmin', mustChangePassword: true }, '/change-password'],
    ['forced change for a clinic user still onboarding', { role: 'admin', mustChangePassword: true, onboardingComplete: false }, '/change-password'],
    ['superadmin', { role: 'superadmin' }, '/superadmin/dashboard'],
    ['marketing', { role: 'marketing' }, '/marketing/referrals'],
    ['support', { role: 'support' }, '/support/dashboard'],
    ['pharma admin', { role: 'pharma_admin' }, '/pharma/dashboard'],
    ['pharma rep', { role: 'pharma_rep' }, '/pharma/doctors'],
    ['internal roles ignore onboarding', { role: 'pharma_rep', onboardingComplete: false }, '/pharma/doctors'],
    ['doctor with onboarding absent', { role: 'doctor' }, '/doctor/dashboard'],
    ['doctor with onboarding false', { role: 'doctor', onboardingComplete: false }, '/onboarding'],
    ['doctor with onboarding true', { role: 'doctor', onboardingComplete: true }, '/doctor/dashboard'],
    ['staff', { role: 'staff' }, '/staff/dashboard'],
    ['admin', { role: 'admin' }, '/admin/dashboard'],
    ['admin with a pharmaId', { role: 'admin', pharmaId: 'ph1' }, '/doctor/dashboard'],
    ['admin of a sponsored clinic', { role: 'admin', pharmaSponsored: true }, '/doctor/dashboard'],
    ['sponsored admin still onboarding', { role: 'admin', pharmaId: 'ph1', onboardingComplete: false }, '/onboarding'],
    ['a role without a home', { role: 'receptionist' }, '/doctor/dashboard'],
  ])('%s', (_name, fields, expected) => {
    expect(landingRoute(user(fields))).toBe(expected);
  });
});

describe('role inclusion', () => {
  const everyRole = ['superadmin', 'admin', 'doctor', 'staff', 'marketing', 'support', 'pharma_admin', 'pharma_rep'];
  // Which guards each role passes.
  it.each([
    ['superadmin', everyRole],
    ['admin', ['admin', 'doctor', 'staff']],
    ['doctor', ['doctor']],
    ['staff', ['staff']],
    ['marketing', ['marketing']],
    ['support', ['support']],
    ['pharma_admin', ['pharma_admin', 'pharma_rep']],
    ['pharma_rep', ['pharma_rep']],
    ['nurse', []],
  ])('%s passes the guards of %j', (role, passes) => {
    for (const guard of everyRole) expect(isAdmitted(role, [guard]), `${role} at ${guard}`).toBe(passes.includes(guard));
  });

  it('a guard of several roles admits any of them; an empty guard admits anyone', () => {
    expect(isAdmitted('pharma_rep', ['pharma_admin', 'pharma_rep'])).toBe(true);
    expect(isAdmitted('staff', ['staff', 'admin'])).toBe(true);
    expect(isAdmitted('doctor', ['staff', 'admin'])).toBe(false);
    expect(isAdmitted('nurse', [])).toBe(true);
    expect(isAdmitted('nurse', ['nurse'])).toBe(true);
  });

  it('only known roles have a home', () => {
    expect(homeRoute('marketing')).toBe('/marketing/referrals');
    expect(homeRoute('toString')).toBeUndefined();
  });
});

describe('navigation items', () => {
  it.each([
    ['superadmin', 6, 'Dashboard'],
    ['admin', 11, 'Dashboard'],
    ['doctor', 5, 'Dashboard'],
    ['staff', 2, 'Dashboard'],
    ['marketing', 2, 'My Referrals'],
    ['support', 1, 'Tickets'],
    ['pharma_admin', 7, 'Dashboard'],
    ['pharma_rep', 4, 'My Doctors'],
    ['nurse', 0, undefined],
  ])('%s has %i items starting with %s', (role, count, first) => {
    const items = navItemsFor(role);
    expect(items).toHaveLength(count);
    expect(items[0]?.label).toBe(first);
  });
});

describe('names', () => {
  it.each([
    ['Asha Rao', 'AR'],
    ['dr asha lakshmi rao', 'DA'],
    ['  Ravi  ', 'R'],
    ['', ''],
  ])('initials of %j are %j', (name, expected) => expect(initials(name)).toBe(expected));

  it('shows roles with blanks for underscores, capitalised', () => {
    expect(roleLabel('pharma_admin')).toBe('Pharma Admin');
    expect(roleLabel('doctor')).toBe('Doctor');
  });
});
