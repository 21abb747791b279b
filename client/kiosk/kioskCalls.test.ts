import type { QueueEntry } from '../records/types';
import type { PatientCalled } from '../records/voice/callQueue';
import { slowSpeaker } from '../records/voice/slowSpeaker';
import { KioskCalls, type KioskCallContext } from './kioskCalls';

const A = 'doc-a';
const B = 'doc-b';

function entry(id: string, token: number, status: string, doctorId: string | null, calledAt?: string): QueueEntry {
  return { id, tokenNumber: token, status, doctorId, createdAt: '2027-01-15T08:00:00Z', calledAt, patient: { id: `p-${id}`, name: `Patient ${token}`, symptoms: '' } };
}

function called(e: QueueEntry, extra: Partial<PatientCalled> = {}): PatientCalled {
  return { doctorId: e.doctorId, queueId: e.id, calledAt: e.calledAt, tokenNumber: e.tokenNumber, patientName: e.patient?.name, ...extra };
}

/** The kiosk's polled view: no moment of calling. */
const polled = (entries: QueueEntry[]) => entries.map(({ calledAt: _omit, ...rest }) => rest as QueueEntry);

function context(fixedDoctorId: string | null = null): KioskCallContext {
  return { fixedDoctorId, announcement: {}, clinic: { announcementLanguage: 'en', voiceGender: 'male' } };
}

describe('KioskCalls', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // Steps: an event or a queue, at a time in ms.
  type Step = [number, 'call', PatientCalled] | [number, 'queue', QueueEntry[]];
  const a1 = entry('a1', 1, 'CURRENT', A, '2027-01-15T09:00:00.000Z');
  const b2 = entry('b2', 2, 'CURRENT', B, '2027-01-15T09:00:00.400Z');
  const a3 = entry('a3', 3, 'WAITING', A);
  const b4 = entry('b4', 4, 'WAITING', B);
  const waitingA1 = { ...a1, status: 'WAITING', calledAt: null };
  const waitingB2 = { ...b2, status: 'WAITING', calledAt: null };
  const before = [waitingA1, waitingB2, a3, b4];
  const after = [a1, b2, a3, b4];

  it.each<{ what: string; fixed?: string; steps: Step[]; said: string[] }>([
    {
      what: 'two doctors calling within a second: each call once, in order, none repeated by the queue changes',
      steps: [[0, 'queue', before], [0, 'call', called(a1)], [10, 'queue', [a1, waitingB2, a3, b4]], [400, 'call', called(b2)], [410, 'queue', after], [15_000, 'queue', polled(after)]],
      said: ['1 Patient 1', '2 Patient 2'],
    },
    {
      what: 'the queue change alone speaks a call whose event was missed, once',
      steps: [[0, 'queue', before], [0, 'queue', after], [100, 'call', called(a1)], [200, 'call', called(b2)], [15_000, 'queue', polled(after)]],
      said: ['1 Patient 1', '2 Patient 2'],
    },
    {
      what: 'the polled view (no call moment) after the event does not repeat it',
      steps: [[0, 'queue', polled(before)], [0, 'call', called(a1)], [100, 'queue', polled([a1, waitingB2, a3, b4])]],
      said: ['1 Patient 1'],
    },
    {
      what: 'opening while token 1 is current speaks nothing until another call',
      steps: [[0, 'queue', []], [0, 'queue', [a1, waitingB2]], [15_000, 'queue', [a1, waitingB2]], [20_000, 'queue', [a1, b2]]],
      said: ['2 Patient 2'],
    },
    {
      what: 'a patient sent back and called again is a new call',
      steps: [[0, 'queue', before], [0, 'call', called(a1)], [10_000, 'call', called({ ...a1, calledAt: '2027-01-15T09:05:00.000Z' })]],
      said: ['1 Patient 1', '1 Patient 1'],
    },
    {
      what: 'a kiosk fixed to one doctor leaves the other doctor\'s calls unspoken',
      fixed: A,
      steps: [[0, 'queue', before], [0, 'call', called(b2)], [10, 'queue', [waitingA1, b2, a3, b4]], [500, 'call', called(a1)], [510, 'queue', after]],
      said: ['1 Patient 1'],
    },
    {
      what: 'an unassigned patient called by the other doctor is not the fixed doctor\'s call',
      fixed: A,
      steps: [[0, 'queue', before], [10, 'queue', [waitingA1, { ...entry('u5', 5, 'CURRENT', null), calledBy: B }]]],
      said: [],
    },
  ])('$what', async ({ fixed = null, steps, said }) => {
    const speaker = slowSpeaker(4_000);
    const calls = new KioskCalls(speaker.speak);
    const ctx = context(fixed);
    let at = 0;
    for (const [when, kind, payload] of steps) {
      await vi.advanceTimersByTimeAsync(when - at);
      at = when;
      if (kind === 'call') calls.onPatientCalled(payload, ctx);
      else calls.onQueue(payload, ctx);
    }
    await vi.advanceTimersByTimeAsync(60_000);
    expect(speaker.said()).toEqual(said);
    expect(speaker.overlapped()).toBe(false);
  });

  it('answers which calls belong on the kiosk: only a fixed doctor filters', () => {
    const calls = new KioskCalls(async () => undefined);
    expect(calls.onPatientCalled(called(b2), context(A))).toBe(false);
    expect(calls.onPatientCalled(called(b2), context(B))).toBe(true);
    expect(calls.onPatientCalled(called(b2), context(null))).toBe(true);
    expect(calls.onPatientCalled(null, context(null))).toBe(false);
  });

  it('speaks with the call\'s settings, remembers them for later calls, and falls back to the clinic', async () => {
    const speaker = slowSpeaker(4_000);
    const calls = new KioskCalls(speaker.speak);
    const ctx = context();
    calls.onQueue(before, ctx);
    calls.onQueue([waitingA1, b2, a3, b4], ctx);
    await vi.advanceTimersByTimeAsync(5_000);
    calls.onPatientCalled(called(a1, { language: 'hi', voiceGender: 'female', announcementTemplate: 'Token {token}', nextPatientTemplate: '', nextTokenNumber: 3, nextPatientName: 'Patient 3' }), ctx);
    await vi.advanceTimersByTimeAsync(5_000);
    calls.onQueue([a1, { ...b2, status: 'COMPLETED' }, a3, { ...b4, status: 'CURRENT', calledAt: 'x' }], ctx);
    await vi.advanceTimersByTimeAsync(5_000);

    expect(speaker.requests).toEqual([
      // Nothing remembered yet: the clinic's language and voice; B's next patient is B's own.
      { tokenNumber: 2, patientName: 'Patient 2', nextTokenNumber: 4, nextPatientName: 'Patient 4', language: 'en', voiceGender: 'male', callTemplate: null, nextTemplate: null },
      { tokenNumber: 1, patientName: 'Patient 1', nextTokenNumber: 3, nextPatientName: 'Patient 3', language: 'hi', voiceGender: 'female', callTemplate: 'Token {token}', nextTemplate: '' },
      { tokenNumber: 4, patientName: 'Patient 4', nextTokenNumber: null, nextPatientName: null, language: 'hi', voiceGender: 'female', callTemplate: 'Token {token}', nextTemplate: '' },
    ]);
    expect(ctx.announcement).toEqual({ language: 'hi', voiceGender: 'female', announcementTemplate: 'Token {token}', nextPatientTemplate: '' });
  });

  it('forgets the calls still waiting when the kiosk closes', async () => {
    const speaker = slowSpeaker(4_000);
    const calls = new KioskCalls(speaker.speak);
    calls.onPatientCalled(called(a1), context());
    calls.onPatientCalled(called(b2), context());
    calls.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(speaker.said()).toEqual(['1 Patient 1']);
  });
});
