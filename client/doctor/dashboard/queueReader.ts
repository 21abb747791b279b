// Reading the day's queue from four sources at once (open, the 10 s poll, "queueUpdated" and
// each queue action) would pile up requests whose answers arrive out of order. One read at a
// time, and none within 500 ms of the previous start, keeps the list from flickering between a
// stale and a fresh state.

export const QUEUE_POLL_MS = 10_000;
export const QUEUE_READ_GAP_MS = 500;

export interface QueueReader {
  /**
   * Starts a read unless one is running or the last one started under 500 ms ago; true when
   * started. With `settle`, a skipped request is not lost: one read follows as soon as the rule
   * allows, because a read that began before the doctor's own action cannot show its result.
   */
  request(settle?: boolean): boolean;
  /** Resolves once no read runs and none is due to follow. */
  settled(): Promise<void>;
  /** Drops a pending follow-up read (the screen is closing). */
  cancel(): void;
}

export interface ReaderClock {
  now: () => number;
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

const realClock: ReaderClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
};

export function createQueueReader(read: () => Promise<void>, clock: ReaderClock = realClock): QueueReader {
  let inFlight = false;
  let lastStart = Number.NEGATIVE_INFINITY;
  let followUp = false;
  let timer: unknown = null;
  let closed = false;
  let waiters: Array<() => void> = [];
  const wake = () => {
    if (inFlight || (followUp && !closed)) return;
    const ready = waiters;
    waiters = [];
    ready.forEach((w) => w());
  };

  const schedule = () => {
    if (timer !== null || inFlight || closed) return;
    const wait = Math.max(0, lastStart + QUEUE_READ_GAP_MS - clock.now());
    timer = clock.setTimeout(() => {
      timer = null;
      if (followUp) start();
    }, wait);
  };

  const start = () => {
    followUp = false;
    inFlight = true;
    lastStart = clock.now();
    void Promise.resolve()
      .then(read)
      .catch(() => undefined)
      .finally(() => {
        inFlight = false;
        if (followUp) schedule();
        wake();
      });
  };

  return {
    request(settle = false) {
      if (closed) return false;
      if (inFlight || clock.now() - lastStart < QUEUE_READ_GAP_MS) {
        if (settle) {
          followUp = true;
          schedule();
        }
        return false;
      }
      start();
      return true;
    },
    settled() {
      return new Promise<void>((resolve) => {
        waiters.push(resolve);
        wake();
      });
    },
    cancel() {
      closed = true;
      followUp = false;
      if (timer !== null) clock.clearTimeout(timer);
      timer = null;
      wake();
    },
  };
}
