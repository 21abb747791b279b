import { describe, expect, it } from 'vitest';
import { addRoles, defaultAddRole, editUserBody, leadChoices, newestOnly, orgBadge, visibleUsers, type PlatformUser } from './platformUsers';

const user = (id: string, extra: Partial<PlatformUser> = {}): PlatformUser => ({
  id,
  name: id,
  email: `${id}@x.in`,
  role: 'marketing',
  orgId: 'system',
  isActive: true,
  mustChangePassword: false,
  ...extra,
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('reloading the users', () => {
  it('drops a periodic reload that started before a change once the newer list is in', async () => {
    const answers = [deferred<string>(), deferred<string>()];
    let n = 0;
    const shown: string[] = [];
    const load = newestOnly(() => answers[n++].promise, (v) => shown.push(v));
    const poll = load();
    const afterChange = load();
    answers[1].resolve('after the change');
    await afterChange;
    answers[0].resolve('before the change');
    await poll;
    expect(shown).toEqual(['after the change']);
  });

  it('reports a failure of the newest request only', async () => {
    const answers = [deferred<string>(), deferred<string>()];
    let n = 0;
    const failures: string[] = [];
    const load = newestOnly(() => answers[n++].promise, () => undefined);
    const older = load(() => failures.push('older'));
    const newer = load(() => failures.push('newer'));
    answers[0].reject(new Error('x'));
    answers[1].reject(new Error('x'));
    await Promise.all([older, newer]);
    expect(failures).toEqual(['newer']);
  });
});

describe('the users tab', () => {
  const users = [
    user('Asha', { isTeamLead: true }),
    user('Bala', { teamLeadId: 'Asha' }),
    user('Chitra', { role: 'doctor', orgId: 'org1' }),
    user('Dev', { role: 'admin', orgId: 'gone' }),
    user('Esha', { role: 'support', email: 'help@halvora.in' }),
  ];

  it.each([
    ['system', null, '', ['Asha', 'Bala', 'Esha']],
    ['system', 'support', '', ['Esha']],
    ['system', null, '  HELP ', ['Esha']],
    ['org1', null, '', ['Chitra']],
    ['gone', null, '', ['Dev']],
  ])('selection %s, role %s, search %j shows %j', (selection, role, search, names) => {
    expect(visibleUsers(users, selection, role, search).map((u) => u.name)).toEqual(names);
  });

  it('offers the roles of the selection, the add form starting at marketing or doctor', () => {
    expect(addRoles('org1').map((r) => r.value)).toEqual(['admin', 'doctor', 'staff']);
    expect(defaultAddRole('org1')).toBe('doctor');
    expect(addRoles('system').map((r) => r.value)).toEqual(['marketing', 'support']);
    expect(defaultAddRole('system')).toBe('marketing');
  });

  it('never offers a lead as their own lead, and shows a raw organisation id it does not know', () => {
    expect(leadChoices(users, 'Asha')).toEqual([]);
    expect(leadChoices(users, 'Bala').map((u) => u.id)).toEqual(['Asha']);
    expect(orgBadge('gone', [{ id: 'org1', name: 'Arogya' }])).toBe('gone');
    expect(orgBadge('system', [])).toBe('Dunmere Team');
  });

  it.each([
    [{ role: 'support', isTeamLead: true, teamLeadId: 'Asha' }, { role: 'support' }],
    [{ role: 'marketing', isTeamLead: true, teamLeadId: '' }, { role: 'marketing', isTeamLead: true, teamLeadId: null }],
    [{ role: 'marketing', isTeamLead: false, teamLeadId: 'Asha' }, { role: 'marketing', isTeamLead: false, teamLeadId: 'Asha' }],
    [{ role: 'marketing', isTeamLead: false, teamLeadId: '' }, { role: 'marketing', isTeamLead: false, teamLeadId: null }],
  ])('sends %j as %j', (edit, body) => {
    expect(editUserBody(edit)).toEqual(body);
  });
});
