import { filterMembers, inviteBody, memberCount, mobileInput, type TeamMember } from './teamMembers';

const member = (name: string, email: string, role: string): TeamMember => ({ id: email, name, email, role, isActive: true });
const team = [
  member('Anita Rao', 'admin@arogya.in', 'admin'),
  member('Sunita Patil', 'desk@arogya.in', 'staff'),
  member('Rohan Mehta', 'rohan.staffing@arogya.in', 'doctor'),
  member('Priya Iyer', 'priya@arogya.in', 'doctor'),
];

describe('the team search', () => {
  it.each<[string, string[]]>([
    ['STAFF', ['Sunita Patil', 'Rohan Mehta']],
    ['   ', ['Anita Rao', 'Sunita Patil', 'Rohan Mehta', 'Priya Iyer']],
    ['priya', ['Priya Iyer']],
    ['iyer ', []], // the text is matched as typed, spaces included
  ])('"%s" lists %j', (search, names) => {
    expect(filterMembers(team, search).map((m) => m.name)).toEqual(names);
  });

  it('counts members in words', () => {
    expect([0, 1, 2].map(memberCount)).toEqual(['0 team members', '1 team member', '2 team members']);
  });
});

describe('an invitation', () => {
  const form = { name: 'Farah Khan', email: 'farah@arogya.in', phone: '', role: 'doctor' as const };

  it('sends no phone key without a number, and the number when there is one', () => {
    const none = inviteBody(form);
    expect(none.ok && Object.keys(none.body)).toEqual(['name', 'email', 'role', 'clinicId']);
    expect(inviteBody({ ...form, phone: '9876543210' })).toEqual({ ok: true, body: { ...form, phone: '9876543210', clinicId: null } });
  });

  it('keeps only digits, and is not sent with a number that is not a mobile number', () => {
    const typed = mobileInput('98765-4321O');
    expect(typed).toBe('987654321');
    expect(inviteBody({ ...form, phone: typed }).ok).toBe(false);
    expect(inviteBody({ ...form, phone: '5876543210' }).ok).toBe(false);
    expect(mobileInput('+91 98765 43210 1')).toBe('9198765432');
  });
});
