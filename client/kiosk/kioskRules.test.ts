import { describe, expect, it } from 'vitest';
import { estimateFor, offeredCategories, openingToken, shownQueue, submitCheck, symptomsText, withPatient } from './kioskRules';
import type { KioskQueueEntry } from './kioskTypes';

const entry = (id: string, status: string, doctorId?: string): KioskQueueEntry => ({ id, tokenNumber: Number(id.slice(1)), status, doctorId, createdAt: '', patient: { name: id } });

describe('submit check order', () => {
  const base = { name: 'Asha', phone: '9876543210', symptoms: 'Fever', registering: false, host: 'clinic.lan', lastRegistration: null, now: 100_000 };
  it.each([
    ['empty name does nothing', { name: '' }, { kind: 'ignore' }],
    ['empty phone does nothing, before the symptom check', { phone: '', symptoms: '' }, { kind: 'ignore' }],
    ['no symptoms', { symptoms: '' }, { kind: 'error', text: 'Please select at least one symptom' }],
    ['no symptoms is reported even while registering', { symptoms: '', registering: true }, { kind: 'error', text: 'Please select at least one symptom' }],
    ['a second submit while one runs', { registering: true, phone: '5876543210' }, { kind: 'ignore' }],
    ['a number beginning with 5', { phone: '5876543210' }, { kind: 'error', text: 'Please enter a valid 10-digit mobile number' }],
    ['nine digits', { phone: '987654321' }, { kind: 'error', text: 'Please enter a valid 10-digit mobile number' }],
    ['4 s after the last registration', { lastRegistration: 96_000 }, { kind: 'error', text: 'Please wait 6 seconds before registering again' }],
    ['9.5 s after', { lastRegistration: 90_500 }, { kind: 'error', text: 'Please wait 1 seconds before registering again' }],
    ['10 s after', { lastRegistration: 90_000 }, { kind: 'send' }],
    ['no cool-down on localhost', { lastRegistration: 99_000, host: 'localhost' }, { kind: 'send' }],
    ['no cool-down on 127.0.0.1', { lastRegistration: 99_000, host: '127.0.0.1' }, { kind: 'send' }],
  ])('%s', (_, change, expected) => {
    expect(submitCheck({ ...base, ...change })).toEqual(expected);
  });
});

describe('wait estimate', () => {
  it.each([
    ['average 7, third waiting patient', 2, { avgServiceMinutes: 7, perPatient: [] }, 21],
    ['the service\'s own figure wins', 2, { avgServiceMinutes: 7, perPatient: [{ id: 'e1', estimatedMinutes: 12 }] }, 12],
    ['a zero figure falls back to the average', 0, { avgServiceMinutes: 7, perPatient: [{ id: 'e1', estimatedMinutes: 0 }] }, 7],
    ['no average counts 5', 1, { avgServiceMinutes: 0 }, 10],
    ['no estimate at all', 3, null, 20],
    ['rounded', 2, { avgServiceMinutes: 4.3 }, 13],
  ])('%s', (_, index, estimate, minutes) => {
    expect(estimateFor({ id: 'e1' }, index, estimate)).toBe(minutes);
  });
});

describe('symptom text', () => {
  const custom = [{ id: 'custom-knee', en: 'Knee swelling', hi: 'घुटने में सूजन', category: 'custom' as const }];
  it.each([
    ['picked and typed', ['fever', 'headache'], '  since 2 days ', 'Fever, Headache, since 2 days'],
    ['typed only', [], ' cough ', 'cough'],
    ['picked only', ['fever'], '   ', 'Fever'],
    ['custom and unknown ids', ['custom-knee', 'gone-id'], '', 'Knee swelling, gone-id'],
    ['nothing', [], '', ''],
  ])('%s', (_, picked, typed, text) => {
    expect(symptomsText(picked, typed, custom)).toBe(text);
  });

  it('offers only the checklist, drops empty categories and puts the doctor\'s own last', () => {
    const offered = offeredCategories(['fever', 'headache'], custom);
    expect(offered.map((c) => [c.en, c.symptoms.map((s) => s.id)])).toEqual([
      ['General', ['fever']],
      ['Head & Throat', ['headache']],
      ['Other', ['custom-knee']],
    ]);
    expect(offered.at(-1)?.hi).toBe('अन्य');
    expect(offeredCategories(null, null)).toHaveLength(9);
  });
});

describe('queue shown', () => {
  const queue = [entry('e1', 'COMPLETED', 'd1'), entry('e2', 'CURRENT', 'd2'), entry('e3', 'WAITING', 'd1'), entry('e4', 'WAITING'), entry('e5', 'CURRENT', 'd1'), entry('e6', 'WAITING', 'd2')];
  it('a doctor sees their own and the unassigned entries', () => {
    const shown = shownQueue(queue, 'd1');
    expect(shown.waiting.map((e) => e.id)).toEqual(['e3', 'e4']);
    expect(shown.current?.id).toBe('e5');
    expect(shown.done).toBe(1);
  });
  it('without a doctor the whole queue', () => {
    const shown = shownQueue(queue, null);
    expect(shown.waiting.map((e) => e.id)).toEqual(['e3', 'e4', 'e6']);
    expect(shown.current?.id).toBe('e2');
  });
  it('an entry without patient is named by patientName, else "Patient"', () => {
    expect(withPatient({ id: 'x', tokenNumber: 1, status: 'WAITING', createdAt: '', patientName: 'R*** M***' }).patient.name).toBe('R*** M***');
    expect(withPatient({ id: 'x', tokenNumber: 1, status: 'WAITING', createdAt: '' }).patient.name).toBe('Patient');
  });
});

describe('stored token at opening', () => {
  const store = (values: Record<string, string>) => {
    const map = new Map(Object.entries(values));
    return { map, getItem: (k: string) => map.get(k) ?? null, removeItem: (k: string) => void map.delete(k) };
  };
  it.each([
    ['expired: both keys removed', { 'kiosk-token': 't', 'kiosk-token-expires': '999' }, null, 0],
    ['still valid', { 'kiosk-token': 't', 'kiosk-token-expires': '2000' }, 't', 2],
    ['no expiry key stays in use', { 'kiosk-token': 't' }, 't', 1],
    ['none', {}, null, 0],
  ])('%s', (_, values, token, left) => {
    const s = store(values);
    expect(openingToken(s, 1000)).toBe(token);
    expect(s.map.size).toBe(left);
  });
});
