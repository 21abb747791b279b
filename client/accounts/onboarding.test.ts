import { feeValue, memberText, resumeStep, startRule, teamText, type TeamMember } from './onboarding';

describe('onboarding rules', () => {
  it.each([
    ['no stored user', null, 'start'],
    ['a record that does not parse', '{"role":', 'login'],
    ['onboarding complete', JSON.stringify({ role: 'admin', onboardingComplete: true }), 'login'],
    ['onboarding absent', JSON.stringify({ role: 'admin' }), 'login'],
    ['onboarding as text', JSON.stringify({ role: 'admin', onboardingComplete: 'false' }), 'login'],
    ['onboarding unfinished', JSON.stringify({ role: 'admin', onboardingComplete: false }), 'start'],
    ['a stored null', 'null', 'login'],
  ])('start with %s', (_, stored, expected) => {
    expect(startRule(stored)).toBe(expected);
  });

  it.each([
    ['nothing done', {}, 0],
    ['terms only', { termsAccepted: true }, 1],
    ['details without terms', { clinicDetails: true }, 0],
    ['both steps', { termsAccepted: true, clinicDetails: true }, 2],
    ['no steps at all', undefined, 0],
  ])('resumes at the right step: %s', (_, steps, expected) => {
    expect(resumeStep(steps)).toBe(expected);
  });

  it.each([
    ['', 500],
    ['0', 500],
    ['750', 750],
    ['abc', 500],
  ])('fee %j is sent as %d', (typed, sent) => {
    expect(feeValue(typed)).toBe(sent);
  });

  const team: TeamMember[] = [
    { name: 'Dr. Rohan Kale', email: 'rohan@kale.in', role: 'doctor' },
    { name: 'Asha Patil', email: 'asha@kale.in', role: 'staff' },
  ];

  it('puts one member on the clipboard', () => {
    expect(memberText(team[1])).toBe(
      'Halvora - Staff Account\n\nName: Asha Patil\nRole: Staff\nEmail: asha@kale.in\n\n' +
        'A setup email has been sent. Click the link in the email to set your password and get started.',
    );
  });

  it("puts the whole team on the clipboard with the service's sign-in address", () => {
    expect(teamText(team, 'http://clinic.lan:5080/login')).toBe(
      'Halvora — Team Accounts Created\n' +
        '==============================\n\n' +
        'Doctor Account\nName: Dr. Rohan Kale\nEmail: rohan@kale.in\n\n' +
        'Staff Account\nName: Asha Patil\nEmail: asha@kale.in\n\n' +
        'Each team member will receive a setup email to set their password.\n' +
        'Login at: http://clinic.lan:5080/login',
    );
  });
});
