import { describe, expect, it } from 'vitest';
import { displayedRole, EMPTY_INVITE, inviteBody, quarterChoices, quarterOf, targetBody, territoryText } from './pharmaTeam';

describe('quarters', () => {
  it.each([
    [new Date(2025, 4, 17), '2025-Q2', ['2025-Q2', '2025-Q3', '2025-Q4']],
    [new Date(2025, 10, 5), '2025-Q4', ['2025-Q4', '2026-Q1', '2026-Q2']],
    [new Date(2026, 2, 31, 23, 59), '2026-Q1', ['2026-Q1', '2026-Q2', '2026-Q3']],
    [new Date(2026, 11, 31), '2026-Q4', ['2026-Q4', '2027-Q1', '2027-Q2']],
    [new Date(2027, 0, 1), '2027-Q1', ['2027-Q1', '2027-Q2', '2027-Q3']],
  ])('%s falls in %s and offers %o', (date, quarter, choices) => {
    expect(quarterOf(date)).toBe(quarter);
    expect(quarterChoices(date)).toEqual(choices);
  });
});

describe('team rows', () => {
  it.each([
    [{ role: 'pharma_admin', isTeamLead: true }, 'Admin'],
    [{ role: 'pharma_rep', isTeamLead: true }, 'Manager'],
    [{ role: 'pharma_rep', isTeamLead: false }, 'Rep'],
  ])('%o shows as %s', (m, role) => expect(displayedRole(m)).toBe(role));

  it.each([
    [undefined, '—'],
    [{ state: 'Maharashtra' }, 'Maharashtra'],
    [{ state: 'Maharashtra', district: 'Pune' }, 'Maharashtra, Pune'],
  ])('territory %o reads %s', (territory, text) => expect(territoryText({ territory })).toBe(text));
});

describe('what the page sends', () => {
  it.each([
    [{ ...EMPTY_INVITE, name: 'A', email: 'a@b.in', district: 'Pune' }, { name: 'A', email: 'a@b.in', isTeamLead: false }],
    [
      { ...EMPTY_INVITE, name: 'A', email: 'a@b.in', phone: '9822012345', state: 'Goa', isTeamLead: true },
      { name: 'A', email: 'a@b.in', phone: '9822012345', isTeamLead: true, territory: { state: 'Goa' } },
    ],
    [
      { ...EMPTY_INVITE, name: 'A', email: 'a@b.in', state: 'Maharashtra', district: 'Pune' },
      { name: 'A', email: 'a@b.in', isTeamLead: false, territory: { state: 'Maharashtra', district: 'Pune' } },
    ],
  ])('invitation %o', (form, body) => expect(inviteBody(form)).toEqual(body));

  it('sends empty or unreadable targets as 0', () => {
    expect(targetBody({ quarter: '2026-Q1', targetRx: '', targetClinics: 'abc', targetVisits: '12' })).toEqual({ quarter: '2026-Q1', targetRx: 0, targetClinics: 0, targetVisits: 12 });
  });
});
