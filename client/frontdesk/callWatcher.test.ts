import type { AnnounceRequest, QueueEntry } from '../records';
import { CallWatcher } from './callWatcher';

function fakeSpeaker() {
  const spoken: AnnounceRequest[] = [];
  let muted = false;
  return {
    spoken,
    mute: (value: boolean) => (muted = value),
    announce: (req: AnnounceRequest) => void spoken.push(req),
    isMuted: () => muted,
  };
}

const entry = (token: number, status: string, patientId: string, name = `Patient ${token}`): QueueEntry => ({
  id: `q-${token}`,
  tokenNumber: token,
  status,
  createdAt: '2026-12-15T09:00:00Z',
  patient: { id: patientId, name },
});

const call = (token: number, patientId: string, extra: Record<string, unknown> = {}) => ({
  patientId,
  tokenNumber: token,
  patientName: `Patient ${token}`,
  nextTokenNumber: token + 1,
  nextPatientName: `Patient ${token + 1}`,
  language: 'hi',
  voiceGender: 'male',
  announcementTemplate: null,
  nextPatientTemplate: null,
  ...extra,
});

describe('CallWatcher', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-15T09:00:00Z'));
  });
  afterEach(() => vi.useRealTimers());

  it('stays silent on the first queue, then speaks a call reported by event and poll once', () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    watcher.onQueue([entry(7, 'CURRENT', 'p7'), entry(8, 'WAITING', 'p8')]);
    expect(speaker.spoken).toHaveLength(0);

    watcher.onPatientCalled(call(8, 'p8', { nextTokenNumber: null, nextPatientName: null }));
    vi.advanceTimersByTime(10_000);
    watcher.onQueue([entry(7, 'COMPLETED', 'p7'), entry(8, 'CURRENT', 'p8')]);
    watcher.onQueue([entry(7, 'COMPLETED', 'p7'), entry(8, 'CURRENT', 'p8')]);

    expect(speaker.spoken).toEqual([
      expect.objectContaining({ tokenNumber: 8, patientName: 'Patient 8', language: 'hi', voiceGender: 'male', nextTokenNumber: null }),
    ]);
  });

  it('speaks a call seen only by the poll with the remembered settings and the next patient', () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    watcher.applyClinic({ announcementLanguage: 'ta', voiceGender: '' });
    watcher.applyDoctorPrefs({ announcementTemplate: 'Token {token}, {name}' });
    watcher.onQueue([]);
    watcher.onQueue([entry(3, 'CURRENT', 'p3'), entry(4, 'WAITING', 'p4')]);
    expect(speaker.spoken).toEqual([
      {
        tokenNumber: 3,
        patientName: 'Patient 3',
        language: 'ta',
        voiceGender: 'female',
        nextTokenNumber: 4,
        nextPatientName: 'Patient 4',
        callTemplate: 'Token {token}, {name}',
        nextTemplate: null,
      },
    ]);
  });

  it('speaks an entry again only when it is called again, not while it stays current', async () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    const called = (token: number, status: string, at: string) => ({ ...entry(token, status, `p${token}`), calledAt: at });
    watcher.onQueue([]);
    watcher.onQueue([called(5, 'CURRENT', '09:01')]);
    watcher.onQueue([called(5, 'CURRENT', '09:01')]);
    // Sent back ("Not Here") and called again a moment later: a new call.
    watcher.onQueue([called(5, 'WAITING', '09:01')]);
    watcher.onQueue([called(5, 'CURRENT', '09:02')]);
    await vi.runAllTimersAsync();
    expect(speaker.spoken.map((r) => r.tokenNumber)).toEqual([5, 5]);
  });

  it('speaks each of two doctors\' patients once, and nothing again on a later queue change', async () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    const a = { ...entry(1, 'CURRENT', 'pa', 'Asha'), doctorId: 'd1', calledAt: '09:00' };
    const b = { ...entry(2, 'CURRENT', 'pb', 'Ravi'), doctorId: 'd2', calledAt: '09:01' };
    const c = entry(3, 'WAITING', 'pc');
    watcher.onQueue([c]);
    watcher.onPatientCalled(call(1, 'pa', { queueId: a.id, calledAt: a.calledAt, patientName: 'Asha' }));
    watcher.onQueue([a, c]);
    watcher.onQueue([a, b, c]);
    watcher.onQueue([b, a, c]);
    watcher.onQueue([a, b]);
    await vi.runAllTimersAsync();
    expect(speaker.spoken.map((r) => r.patientName)).toEqual(['Asha', 'Ravi']);
  });

  it('an event first and the first queue after it stay one call', () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    watcher.onPatientCalled(call(2, 'p2'));
    watcher.onQueue([entry(2, 'CURRENT', 'p2')]);
    expect(speaker.spoken).toHaveLength(1);
  });

  it('speaks nothing while muted', () => {
    const speaker = fakeSpeaker();
    speaker.mute(true);
    const watcher = new CallWatcher(speaker);
    watcher.onQueue([]);
    watcher.onPatientCalled(call(1, 'p1'));
    watcher.onQueue([entry(2, 'CURRENT', 'p2')]);
    expect(speaker.spoken).toHaveLength(0);
  });

  it('keeps the remembered voice and wording for a null or missing field; "" is the built-in sentence', async () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    watcher.applyClinic({ announcementLanguage: 'ta' });
    watcher.applyDoctorPrefs({ announcementTemplate: 'Token {token}, {name}' });
    watcher.onPatientCalled(call(9, 'p9', { queueId: 'q9', language: null, voiceGender: '', announcementTemplate: null, nextPatientTemplate: undefined }));
    watcher.onPatientCalled(call(10, 'p10', { queueId: 'q10', language: 'hi', announcementTemplate: '' }));
    await vi.runAllTimersAsync();
    expect(speaker.spoken[0]).toMatchObject({ language: 'ta', voiceGender: 'female', callTemplate: 'Token {token}, {name}', nextTemplate: null });
    expect(speaker.spoken[1]).toMatchObject({ language: 'hi', callTemplate: '' });
  });

  it('names a nameless patient "Patient"', async () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    watcher.onQueue([]);
    watcher.onQueue([{ ...entry(4, 'CURRENT', 'p4', ''), patientName: null }, entry(5, 'WAITING', 'p5', ' ')]);
    await vi.runAllTimersAsync();
    expect(speaker.spoken[0]).toMatchObject({ patientName: 'Patient', nextPatientName: 'Patient' });
  });

  it('asks for the clinic settings again when the doctor clears the language', () => {
    const watcher = new CallWatcher(fakeSpeaker());
    expect(watcher.applyDoctorPrefs({ announcementLanguage: 'bn', nextPatientTemplate: 'Next {token}' })).toBe(false);
    expect([watcher.language, watcher.nextTemplate]).toEqual(['bn', 'Next {token}']);
    expect(watcher.applyDoctorPrefs({ announcementLanguage: null, nextPatientTemplate: null })).toBe(true);
    expect([watcher.language, watcher.nextTemplate]).toEqual(['bn', null]);
  });
});
