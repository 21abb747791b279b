import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deletionLines, editBody, editFormOf, newOrgBody, newOrgProblem, orgSearchQuery, useSettledText, EMPTY_NEW_ORG } from './orgs';

describe('the search box', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('applies the text 300 ms after the last keystroke, each keystroke restarting the wait', () => {
    const { result, rerender } = renderHook(({ text }) => useSettledText(text, 300), { initialProps: { text: '' } });
    rerender({ text: 'pu' });
    act(() => vi.advanceTimersByTime(250));
    rerender({ text: 'pun' });
    act(() => vi.advanceTimersByTime(250));
    expect(result.current).toBe('');
    act(() => vi.advanceTimersByTime(50));
    expect(result.current).toBe('pun');
  });

  it.each([
    ['', undefined],
    ['   ', { search: '   ' }],
    [' Pune ', { search: ' Pune ' }],
  ])('sends %j as %j: untrimmed, nothing only when empty', (applied, query) => {
    expect(orgSearchQuery(applied)).toEqual(query);
  });
});

describe('the creation form', () => {
  const org = { ...EMPTY_NEW_ORG, name: 'City Hospital', address: '1 Road', city: 'Pune', state: 'MH', pincode: '411001', phone: '1', email: 'a@b.in' };
  it.each([
    [{ adminEmail: 'x@y.in' }, 'Please fill all admin fields or leave them all empty'],
    [{ adminName: 'A', adminEmail: 'x@y.in', adminPassword: '12345' }, 'Admin password must be at least 6 characters'],
    [{ adminName: 'A', adminEmail: 'x@y.in', adminPassword: '123456' }, ''],
    [{}, ''],
  ])('%j gives %j', (admin, problem) => {
    expect(newOrgProblem({ ...org, ...admin })).toBe(problem);
  });

  it('leaves the admin fields out entirely when all are empty', () => {
    expect(Object.keys(newOrgBody(org)).sort()).toEqual(['address', 'city', 'email', 'name', 'phone', 'pincode', 'state']);
    expect(newOrgBody({ ...org, adminName: 'A', adminEmail: 'x@y.in', adminPassword: 'secret' })).toMatchObject({ adminPassword: 'secret' });
  });
});

describe('the detail card', () => {
  it.each([
    [{ users: 1, patients: 0, consultations: 1, queueEntries: 2 }, ['1 user account', '0 patient records', '1 consultation', '2 queue entries']],
    [{ users: 2, patients: 1, consultations: 0, queueEntries: 1 }, ['2 user accounts', '1 patient record', '0 consultations', '1 queue entry']],
  ])('reads the deletion summary %j', (summary, lines) => {
    expect(deletionLines(summary)).toEqual(lines);
  });

  it('ticks announcements unless they are switched off explicitly, and sends a cleared or negative fee as 0', () => {
    const form = editFormOf({ id: 'o', name: 'A', isActive: true });
    expect(form.announcementsEnabled).toBe(true);
    expect(editFormOf({ id: 'o', name: 'A', isActive: true, announcementsEnabled: false }).announcementsEnabled).toBe(false);
    for (const [typed, sent] of [['', 0], ['-40', 0], ['350', 350]] as const) expect(editBody({ ...form, consultationFee: typed }).consultationFee).toBe(sent);
  });
});
