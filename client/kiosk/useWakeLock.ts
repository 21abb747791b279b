import { useEffect } from 'react';

/**
 * Keeps the waiting-room screen on. Browsers grant the lock only after a user gesture and only
 * on secure pages, so it is asked for on each click or touch until it has been granted once,
 * asked for again when the page becomes visible, and released when the page closes. Over plain
 * http on a clinic's network there is no wake lock at all; the screen then follows the device's
 * own settings.
 */
export function useWakeLock(active: boolean): void {
  useEffect(() => {
    const wakeLock = (navigator as Navigator & { wakeLock?: { request(type: 'screen'): Promise<{ release(): Promise<void> }> } }).wakeLock;
    if (!active || !wakeLock) return;
    let held: { release(): Promise<void> } | null = null;
    let granted = false;
    let closed = false;
    const ask = () => {
      wakeLock
        .request('screen')
        .then((lock) => {
          if (closed) return void lock.release().catch(() => undefined);
          held = lock;
          granted = true;
        })
        .catch(() => undefined);
    };
    const onGesture = () => {
      if (!granted) ask();
    };
    const onVisible = () => {
      if (document.visibilityState === 'visible' && granted) ask();
    };
    document.addEventListener('click', onGesture);
    document.addEventListener('touchstart', onGesture);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      closed = true;
      document.removeEventListener('click', onGesture);
      document.removeEventListener('touchstart', onGesture);
      document.removeEventListener('visibilitychange', onVisible);
      void held?.release().catch(() => undefined);
    };
  }, [active]);
}
