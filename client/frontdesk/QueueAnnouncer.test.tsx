import { act, render } from '@testing-library/react';
import type { AnnounceRequest, QueueEntry } from '../records';
import QueueAnnouncer from './QueueAnnouncer';
import { clearEvents, pushEvent, subscriberCount } from './fakeRealtime';
import { fakeService } from './testKit';

vi.mock('../core/RealtimeProvider', () => import('./fakeRealtime'));

const entry = (token: number, status: string): QueueEntry => ({
  id: `q-${token}`,
  tokenNumber: token,
  status,
  createdAt: '2026-12-15T09:00:00Z',
  patient: { id: `p${token}`, name: `Patient ${token}` },
});

function setup(initial: QueueEntry[], pollLatencyMs = 0) {
  let queue = initial;
  const service = fakeService({
    // The queue as it stood when asked, answered after the latency.
    'GET /queue': () => {
      const asked = queue;
      return new Promise((resolve) => setTimeout(() => resolve({ body: asked }), pollLatencyMs));
    },
    'GET /clinic/profile': () => ({ body: { announcementLanguage: 'gu', voiceGender: 'male' } }),
  });
  const spoken: AnnounceRequest[] = [];
  let muted = false;
  const speaker = {
    prepare: vi.fn(),
    announce: (req: AnnounceRequest) => void spoken.push(req),
    isMuted: () => muted,
  };
  const view = render(<QueueAnnouncer speaker={speaker} />);
  return {
    service,
    spoken,
    speaker,
    view,
    setQueue: (q: QueueEntry[]) => (queue = q),
    mute: () => (muted = true),
  };
}

describe('QueueAnnouncer', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    clearEvents();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('is silent on the queue it opens with, then speaks token 8 once for the event and the poll', async () => {
    const t = setup([entry(7, 'CURRENT'), entry(8, 'WAITING')]);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(t.speaker.prepare).toHaveBeenCalledOnce();
    expect(t.service.find('GET', '/queue')).toHaveLength(1);
    expect(t.spoken).toHaveLength(0);

    t.setQueue([entry(7, 'COMPLETED'), entry(8, 'CURRENT')]);
    pushEvent('patientCalled', { patientId: 'p8', tokenNumber: 8, patientName: 'Patient 8', language: 'gu', voiceGender: 'male' });
    pushEvent('queueUpdated', [entry(7, 'COMPLETED'), entry(8, 'CURRENT')]);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(t.service.find('GET', '/queue')).toHaveLength(2);
    expect(t.spoken).toEqual([expect.objectContaining({ tokenNumber: 8, language: 'gu' })]);
  });

  it('drops a poll answer that is older than the call pushed while it was under way', async () => {
    const t = setup([entry(7, 'CURRENT'), entry(8, 'WAITING')], 300);
    await act(() => vi.advanceTimersByTimeAsync(10_100)); // the opening load, and the next poll asked
    expect(t.service.find('GET', '/queue')).toHaveLength(2);
    t.setQueue([entry(7, 'COMPLETED'), entry(8, 'CURRENT')]);
    pushEvent('patientCalled', { patientId: 'p8', tokenNumber: 8, patientName: 'Patient 8' });
    pushEvent('queueUpdated', [entry(7, 'COMPLETED'), entry(8, 'CURRENT')]);
    await act(() => vi.advanceTimersByTimeAsync(10_500));
    expect(t.spoken.map((r) => r.tokenNumber)).toEqual([8]);
  });

  it('speaks a call found only by the poll, in the clinic language', async () => {
    const t = setup([]);
    await act(() => vi.advanceTimersByTimeAsync(100));
    t.setQueue([entry(3, 'CURRENT'), entry(4, 'WAITING')]);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(t.spoken).toEqual([
      expect.objectContaining({ tokenNumber: 3, language: 'gu', voiceGender: 'male', nextTokenNumber: 4, nextPatientName: 'Patient 4' }),
    ]);
  });

  it('speaks nothing while muted', async () => {
    const t = setup([]);
    t.mute();
    await act(() => vi.advanceTimersByTimeAsync(100));
    pushEvent('patientCalled', { patientId: 'p1', tokenNumber: 1, patientName: 'Patient 1' });
    t.setQueue([entry(2, 'CURRENT')]);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(t.spoken).toHaveLength(0);
  });

  it('stops polling and listening when the workspace closes', async () => {
    const t = setup([]);
    await act(() => vi.advanceTimersByTimeAsync(100));
    t.view.unmount();
    expect(subscriberCount()).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(t.service.find('GET', '/queue')).toHaveLength(1);
  });
});
