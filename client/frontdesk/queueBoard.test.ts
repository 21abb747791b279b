import type { QueueEntry } from '../records';
import { patientCount, readWaitEstimate, throttledLoader, waitMinutes, waitingDetail } from './queueBoard';

const entry = (id: string, patient: Partial<NonNullable<QueueEntry['patient']>> = {}): QueueEntry => ({
  id,
  tokenNumber: 1,
  status: 'WAITING',
  createdAt: '2026-12-15T09:00:00Z',
  patient: { id: `p-${id}`, name: 'A', ...patient },
});

describe('waiting minutes', () => {
  it.each([
    ['no estimate at all', undefined, [5, 10, 15]],
    ['zero average', { avgServiceMinutes: 0 }, [5, 10, 15]],
    ['an average of 7.5', { avgServiceMinutes: 7.5 }, [8, 15, 23]],
    ['own values, zero ignored', { avgServiceMinutes: 4, perPatient: [{ id: 'a', estimatedMinutes: 2 }, { id: 'b', estimatedMinutes: 0 }] }, [2, 8, 12]],
  ])('%s', (_name, answer, expected) => {
    const estimate = readWaitEstimate(answer);
    expect(['a', 'b', 'c'].map((id, i) => waitMinutes(entry(id), i, estimate))).toEqual(expected);
  });
});

describe('waiting row text', () => {
  it.each([
    [{ symptoms: 'x'.repeat(120) }, 'x'.repeat(50)],
    [{ symptoms: '', age: 34, gender: 'FEMALE' }, '34y, FEMALE'],
    [{ symptoms: null, age: 8, gender: 'MALE' }, '8y, MALE'],
  ])('%j', (patient, expected) => expect(waitingDetail(entry('a', patient))).toBe(expected));

  it('counts patients', () => expect([0, 1, 2].map(patientCount)).toEqual(['0 patients', '1 patient', '2 patients']));
});

describe('throttledLoader', () => {
  it('drops a load while one runs and within 500 ms of the last start', async () => {
    let now = 0;
    const pending: (() => void)[] = [];
    const load = vi.fn(() => new Promise<void>((r) => pending.push(r)));
    const run = throttledLoader(load, () => now);
    const first = run();
    now = 600;
    await run(); // the first still runs
    pending.shift()!();
    await first;
    expect(load).toHaveBeenCalledTimes(1);
    const second = run();
    pending.shift()!();
    await second;
    now = 1_099;
    await run(); // too soon after the second start
    expect(load).toHaveBeenCalledTimes(2);
    now = 1_100;
    const third = run();
    pending.shift()!();
    await third;
    expect(load).toHaveBeenCalledTimes(3);
  });
});
