import { CallQueue, STALE_CALL_MS } from './callQueue';
import type { AnnounceRequest } from './announcementLanguages';
import { slowSpeaker } from './slowSpeaker';

const req = (token: number, name = `P${token}`): AnnounceRequest => ({ tokenNumber: token, patientName: name });

describe('CallQueue', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    {
      what: 'three calls within a second are all spoken, in order',
      calls: [[0, 'q1', req(1)], [300, 'q2', req(2)], [600, 'q3', req(3)]] as const,
      spoken: ['1 P1', '2 P2', '3 P3'],
    },
    {
      what: 'a second call of a waiting entry replaces it',
      calls: [[0, 'q1', req(1)], [100, 'q2', req(2)], [200, 'q2', req(2, 'Again')], [300, 'q3', req(3)]] as const,
      spoken: ['1 P1', '2 Again', '3 P3'],
    },
    {
      what: 'the entry being spoken can be queued again',
      calls: [[0, 'q1', req(1)], [100, 'q1', req(1, 'Again')]] as const,
      spoken: ['1 P1', '1 Again'],
    },
    {
      what: 'a call that waited more than a minute is dropped as stale',
      calls: [[0, 'q1', req(1)], [1000, 'q2', req(2)], [59_000, 'q3', req(3)]] as const,
      speakMs: 70_000,
      spoken: ['1 P1', '3 P3'],
    },
  ])('$what', async ({ calls, spoken, speakMs = 5_000 }) => {
    const speaker = slowSpeaker(speakMs);
    const queue = new CallQueue(speaker.speak);
    let at = 0;
    for (const [when, key, request] of calls) {
      await vi.advanceTimersByTimeAsync(when - at);
      at = when;
      queue.push(key, request);
    }
    await vi.advanceTimersByTimeAsync(STALE_CALL_MS * 4);
    expect(speaker.said()).toEqual(spoken);
    expect(speaker.overlapped()).toBe(false);
  });

  it('goes on after a failed announcement', async () => {
    const spoken: number[] = [];
    const queue = new CallQueue(async (r) => {
      spoken.push(Number(r.tokenNumber));
      if (r.tokenNumber === 1) throw new Error('speech failed');
    });
    queue.push('q1', req(1));
    queue.push('q2', req(2));
    await vi.runAllTimersAsync();
    expect(spoken).toEqual([1, 2]);
  });
});
