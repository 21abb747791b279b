import { renderHook } from '@testing-library/react';
import type { KioskClient } from './kioskClient';
import type { AnnouncementSettings } from './kioskTypes';
import { KIOSK_CLINIC_POLL_MS, KIOSK_QUEUE_POLL_MS, useKioskLive, type KioskLiveOptions } from './useKioskLive';

class FakeEventSource {
  static opened: FakeEventSource[] = [];
  closed = false;
  private listeners = new Map<string, ((e: MessageEvent<string>) => void)[]>();
  constructor(readonly url: string) {
    FakeEventSource.opened.push(this);
  }
  addEventListener(name: string, listener: (e: MessageEvent<string>) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
  }
  close() {
    this.closed = true;
  }
  emit(name: string, data: string) {
    for (const l of this.listeners.get(name) ?? []) l({ data } as MessageEvent<string>);
  }
}

function setup(overrides: Partial<KioskLiveOptions> = {}) {
  const post = vi.fn(() => Promise.resolve({}));
  const get = vi.fn(() => Promise.reject(new Error('no speech here')));
  const options: KioskLiveOptions = {
    orgId: 'org 1',
    token: 'tok/en',
    client: { post, get } as unknown as KioskClient,
    clinic: { name: 'Shanti Clinic', kioskClinicId: 'clinic-1' },
    doctors: [],
    queue: [],
    fixedDoctorId: null,
    selectedDoctorId: null,
    announcement: { current: {} as AnnouncementSettings },
    reloadQueue: vi.fn(() => Promise.resolve()),
    replaceQueue: vi.fn(),
    reloadClinic: vi.fn(() => Promise.resolve()),
    mergeClinic: vi.fn(),
    applyDoctorPrefs: vi.fn(),
    setRegistrationClosed: vi.fn(),
    ...overrides,
  };
  const hook = renderHook((o: KioskLiveOptions) => useKioskLive(o), { initialProps: options });
  return { options, post, hook, stream: () => FakeEventSource.opened.at(-1)! };
}

describe('useKioskLive', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    FakeEventSource.opened = [];
    vi.stubGlobal('EventSource', FakeEventSource);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('opens the stream with the token, polls, beats and stops when the page closes', async () => {
    const { options, post, hook, stream } = setup();
    expect(stream().url).toBe(`${window.location.origin}/api/kiosk/org%201/events?token=tok%2Fen`);
    expect(options.reloadQueue).toHaveBeenCalledTimes(1);
    expect(post).toHaveBeenCalledWith('/clinic/kiosk-heartbeat', { clinicId: 'clinic-1' });

    await vi.advanceTimersByTimeAsync(KIOSK_CLINIC_POLL_MS);
    expect(options.reloadQueue).toHaveBeenCalledTimes(1 + KIOSK_CLINIC_POLL_MS / KIOSK_QUEUE_POLL_MS);
    expect(options.reloadClinic).toHaveBeenCalledTimes(1);
    expect(post).toHaveBeenCalledTimes(5);

    hook.unmount();
    expect(stream().closed).toBe(true);
    await vi.advanceTimersByTimeAsync(KIOSK_CLINIC_POLL_MS);
    expect(options.reloadClinic).toHaveBeenCalledTimes(1);
  });

  it.each([
    { what: 'without a token', overrides: { token: '' } },
    { what: 'before the clinic names its kiosk clinic', overrides: { clinic: { name: 'Shanti Clinic' } } },
  ])('does nothing $what', ({ overrides }) => {
    const { options, post } = setup(overrides);
    expect(FakeEventSource.opened).toHaveLength(0);
    expect(options.reloadQueue).not.toHaveBeenCalled();
    expect(post).not.toHaveBeenCalled();
  });

  it('hands each event to the page, ignoring what does not parse', () => {
    const { options, stream } = setup({ fixedDoctorId: 'doc-a' });
    const queue = [{ id: 'q1', tokenNumber: 1, status: 'WAITING', createdAt: '', patient: { id: 'p', name: 'Asha', symptoms: '' } }];
    stream().emit('queueUpdated', JSON.stringify(queue));
    stream().emit('queueUpdated', '{not json');
    stream().emit('clinicUpdated', '{"name":"Shanti Clinic & Lab"}');
    stream().emit('doctorPrefsUpdated', '{"doctorId":"doc-b","announcementLanguage":"ta"}');
    stream().emit('doctorPrefsUpdated', '{"doctorId":"doc-a","announcementLanguage":"hi"}');
    stream().emit('registrationStatusChanged', '{"doctorId":"doc-b","closed":true}');
    stream().emit('registrationStatusChanged', '{"doctorId":"doc-b","closed":"yes"}');
    stream().emit('patientCalled', '{"doctorId":"doc-b","queueId":"q9","tokenNumber":9,"language":"ta"}');

    expect(options.replaceQueue).toHaveBeenCalledExactlyOnceWith(queue);
    expect(options.mergeClinic).toHaveBeenCalledExactlyOnceWith({ name: 'Shanti Clinic & Lab' });
    expect(options.applyDoctorPrefs).toHaveBeenLastCalledWith({ doctorId: 'doc-a', announcementLanguage: 'hi' });
    expect(options.setRegistrationClosed).toHaveBeenCalledExactlyOnceWith('doc-b', true);
    // Another doctor's call on a fixed kiosk: no settings taken, but the queue is reloaded.
    expect(options.announcement.current).toEqual({});
    expect(options.reloadQueue).toHaveBeenCalledTimes(2);
  });

  it('takes a call\'s language for the clinic too', () => {
    const { options, stream } = setup();
    stream().emit('patientCalled', '{"doctorId":"doc-b","queueId":"q9","tokenNumber":9,"language":"ta","voiceGender":"male"}');
    expect(options.mergeClinic).toHaveBeenCalledExactlyOnceWith({ announcementLanguage: 'ta', voiceGender: 'male' });
    expect(options.announcement.current).toMatchObject({ language: 'ta', voiceGender: 'male' });
  });
});
