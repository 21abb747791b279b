import { createQueueReader } from './queueReader';

function setup() {
  vi.useFakeTimers();
  const reads: Array<() => void> = [];
  const read = vi.fn(() => new Promise<void>((resolve) => reads.push(resolve)));
  const reader = createQueueReader(read);
  const finish = async () => {
    reads.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
  };
  return { read, reader, finish };
}

afterEach(() => vi.useRealTimers());

describe('queue reads', () => {
  // Each case: a request at a moment (ms after the first read started), whether the first read
  // has finished by then, and whether a new read starts.
  it.each([
    ['while the first read is still running', 100, false, false],
    ['while running, even after 500 ms', 900, false, false],
    ['200 ms after the last start, the read done', 200, true, false],
    ['499 ms after the last start', 499, true, false],
    ['500 ms after the last start', 500, true, true],
    ['10 s after the last start', 10_000, true, true],
  ])('a request %s starts a read: %s', async (_, at, done, starts) => {
    const { read, reader, finish } = setup();
    expect(reader.request()).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    if (done) await finish();
    await vi.advanceTimersByTimeAsync(at);
    expect(reader.request()).toBe(starts);
    await vi.advanceTimersByTimeAsync(0);
    expect(read).toHaveBeenCalledTimes(starts ? 2 : 1);
  });

  it('a failed read does not block the next one', async () => {
    vi.useFakeTimers();
    const read = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(undefined);
    const reader = createQueueReader(read);
    reader.request();
    await vi.advanceTimersByTimeAsync(600);
    expect(reader.request()).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(read).toHaveBeenCalledTimes(2);
  });

  it('a skipped read after an action follows once the rule allows, only once', async () => {
    const { read, reader, finish } = setup();
    reader.request();
    await vi.advanceTimersByTimeAsync(100);
    expect(reader.request(true)).toBe(false);
    expect(reader.request(true)).toBe(false);
    await finish();
    await vi.advanceTimersByTimeAsync(399);
    expect(read).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(read).toHaveBeenCalledTimes(2);
    await finish();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(read).toHaveBeenCalledTimes(2);
  });

  it('settles once the read and its follow-up are done', async () => {
    const { reader, finish } = setup();
    let settled = false;
    reader.request();
    reader.request(true);
    void reader.settled().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    await finish();
    await vi.advanceTimersByTimeAsync(500);
    expect(settled).toBe(false);
    await finish();
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });

  it('a follow-up waits for a slow read to end, and a closed reader reads no more', async () => {
    const { read, reader, finish } = setup();
    reader.request();
    reader.request(true);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(read).toHaveBeenCalledTimes(1);
    await finish();
    expect(read).toHaveBeenCalledTimes(2);

    await finish();
    await vi.advanceTimersByTimeAsync(100);
    reader.request(true);
    reader.cancel();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(reader.request()).toBe(false);
    expect(read).toHaveBeenCalledTimes(2);
  });
});
