type FrameScheduler = (callback: () => void) => unknown;

/**
 * Fades the start-up splash out once the first render has reached the screen:
 * two display frames after the call, then the element leaves 300 ms later.
 */
export function removeSplash(
  doc: Document = document,
  nextFrame: FrameScheduler = (cb) => requestAnimationFrame(() => cb()),
  later: (cb: () => void, ms: number) => unknown = (cb, ms) => setTimeout(cb, ms),
): void {
  nextFrame(() =>
    nextFrame(() => {
      const splash = doc.getElementById('splash');
      if (!splash) return;
      splash.classList.add('hide');
      // For the start-up timeline of the benchmarks: the first render is on screen.
      performance.mark('halvora:first-frame');
      later(() => splash.remove(), 300);
    }),
  );
}
