import type { AnnounceRequest, QueueEntry } from '../records';
import { CallWatcher, REPEAT_GUARD_MS } from './callWatcher';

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

  it('does not repeat a patient within 30 s, even when the queue went empty in between', () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    watcher.onQueue([]);
    watcher.onQueue([entry(5, 'CURRENT', 'p5')]);
    watcher.onQueue([]);
    vi.advanceTimersByTime(REPEAT_GUARD_MS - 1);
    watcher.onQueue([entry(5, 'CURRENT', 'p5')]);
    expect(speaker.spoken).toHaveLength(1);
    watcher.onQueue([]);
    vi.advanceTimersByTime(1);
    watcher.onQueue([entry(5, 'CURRENT', 'p5')]);
    expect(speaker.spoken).toHaveLength(2);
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

  it('falls back to Marathi and a female voice when the event names none', () => {
    const speaker = fakeSpeaker();
    const watcher = new CallWatcher(speaker);
    watcher.applyClinic({ announcementLanguage: 'ta' });
    watcher.onPatientCalled(call(9, 'p9', { language: '', voiceGender: null }));
    expect(speaker.spoken[0]).toMatchObject({ language: 'mr', voiceGender: 'female' });
    expect(watcher.language).toBe('ta');
  });

  it('asks for the clinic settings again when the doctor clears the language', () => {
    const watcher = new CallWatcher(fakeSpeaker());
    expect(watcher.applyDoctorPrefs({ announcementLanguage: 'bn', nextPatientTemplate: 'Next {token}' })).toBe(false);
    expect([watcher.language, watcher.nextTemplate]).toEqual(['bn', 'Next {token}']);
    expect(watcher.applyDoctorPrefs({ announcementLanguage: null, nextPatientTemplate: null })).toBe(true);
    expect([watcher.language, watcher.nextTemplate]).toEqual(['bn', null]);
  });
});
