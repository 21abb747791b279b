import { emptyRegistration, filterReferralCode, formProblem, registrationBody, type RegistrationForm } from './registration';

const filled: RegistrationForm = {
  ...emptyRegistration(),
  name: 'Dr. Kavya Joshi',
  email: 'kavya@joshicare.in',
  phone: '9822012345',
  password: 'Kavya@2027',
  confirmPassword: 'Kavya@2027',
  clinicName: 'Joshi Child Care',
  city: 'Pune',
  state: 'Maharashtra',
};

describe('registration form', () => {
  it.each([
    ['pune-2026', 'PUNE-2026'],
    ['ab c_d!', 'ABC_D'],
    ['dr.mehta@x', 'DRMEHTAX'],
    ['ऑफर2026', '2026'],
    ['a'.repeat(25), 'A'.repeat(20)],
  ])('a typed code %j is kept as %j', (typed, kept) => {
    expect(filterReferralCode(typed)).toBe(kept);
  });

  it.each<[string, Partial<RegistrationForm>, Record<string, string>]>([
    ['a source word alone', { referralSource: 'google' }, { referralSource: 'google' }],
    ['a code alone', { referralSource: 'sales:PUNE2026' }, { referralCode: 'PUNE2026' }],
    ['an empty code: neither', { referralSource: 'sales:' }, {}],
    ['no source: neither', { referralSource: '' }, {}],
    ['district and taluka when given', { district: 'Pune', taluka: 'Haveli' }, { district: 'Pune', taluka: 'Haveli' }],
  ])('the body carries %s', (_case, change, extra) => {
    const { confirmPassword: _c, referralSource: _r, district: _d, taluka: _t, ...base } = filled;
    expect(registrationBody({ ...filled, ...change })).toEqual({ ...base, ...extra });
  });

  it.each([
    ['5822012345', 'Please enter a valid 10-digit Indian mobile number'],
    ['982201234', 'Please enter a valid 10-digit Indian mobile number'],
    ['6022012345', null],
  ])('phone %s: %s', (phone, problem) => {
    expect(formProblem({ ...filled, phone })).toBe(problem);
  });

  it('refuses a confirmation that differs first', () => {
    expect(formProblem({ ...filled, phone: '5', confirmPassword: 'other' })).toBe('Passwords do not match');
  });
});
