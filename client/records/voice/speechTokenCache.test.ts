import { SpeechTokenCache, type SpeechToken } from './speechTokenCache';

describe('SpeechTokenCache', () => {
  beforeEach(() => vi.useFakeTimers({ now: new Date('2026-12-15T09:00:00Z') }));
  afterEach(() => vi.useRealTimers());

  function counting() {
    let n = 0;
    const fetcher = vi.fn(async (): Promise<SpeechToken> => ({ token: `t${++n}`, region: 'centralindia' }));
    return fetcher;
  }

  it('reuses a token while more than 60 s of its 540 s remain', async () => {
    const fetcher = counting();
    const cache = new SpeechTokenCache(fetcher);
    expect(await cache.get()).toEqual({ token: 't1', region: 'centralindia' });

    vi.advanceTimersByTime(5 * 60_000);
    expect((await cache.get()).token).toBe('t1');
    vi.advanceTimersByTime(3 * 60_000 - 1); // 8 min less 1 ms: 61 s left
    expect((await cache.get()).token).toBe('t1');
    expect(fetcher).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(30_001); // 8.5 min: 30 s left
    expect((await cache.get()).token).toBe('t2');
    expect(fetcher).toHaveBeenCalledTimes(2);
    // The new token's lifetime counts from its own receipt.
    vi.advanceTimersByTime(5 * 60_000);
    expect((await cache.get()).token).toBe('t2');
  });

  it('shares one request among concurrent callers', async () => {
    let answer!: (t: SpeechToken) => void;
    const fetcher = vi.fn(() => new Promise<SpeechToken>((resolve) => (answer = resolve)));
    const cache = new SpeechTokenCache(fetcher);
    const first = cache.get();
    const second = cache.get();
    cache.prefetch();
    await Promise.resolve();
    expect(fetcher).toHaveBeenCalledTimes(1);
    answer({ token: 'abc', region: 'westeurope' });
    expect(await first).toEqual({ token: 'abc', region: 'westeurope' });
    expect(await second).toEqual({ token: 'abc', region: 'westeurope' });
    expect(fetcher).toHaveBeenCalledTimes(1);
  });

  it('passes a failure to every waiting caller and tries afresh next time', async () => {
    const fetcher = vi
      .fn<() => Promise<SpeechToken>>()
      .mockRejectedValueOnce(new Error('Speech service is not configured'))
      .mockImplementationOnce(() => {
        throw new Error('thrown at once');
      })
      .mockResolvedValueOnce({ token: 'ok', region: 'r' });
    const cache = new SpeechTokenCache(fetcher);
    const waiting = [cache.get(), cache.get()];
    for (const w of waiting) await expect(w).rejects.toThrow('not configured');
    await expect(cache.get()).rejects.toThrow('thrown at once');
    expect((await cache.get()).token).toBe('ok');
    expect(fetcher).toHaveBeenCalledTimes(3);
  });

  it('refuses an answer without a token and keeps nothing of it', async () => {
    const fetcher = vi
      .fn<() => Promise<SpeechToken>>()
      .mockResolvedValueOnce({ error: 'nope' } as unknown as SpeechToken)
      .mockResolvedValueOnce({ token: 'ok', region: 'r' });
    const cache = new SpeechTokenCache(fetcher);
    await expect(cache.get()).rejects.toThrow(/no token/);
    expect((await cache.get()).token).toBe('ok');
  });

  it('ignores a failed prefetch', async () => {
    const cache = new SpeechTokenCache(() => Promise.reject(new Error('offline')));
    cache.prefetch();
    await vi.runAllTimersAsync();
  });
});
