import { useCallback, useEffect, useState } from 'react';

/** Seconds left, counting down once a second to zero; `restart(n)` starts again from n. */
export function useCountdown(initial: number): [number, (seconds: number) => void] {
  const [left, setLeft] = useState(initial);
  const running = left > 0;
  useEffect(() => {
    if (!running) return;
    const id = setInterval(() => setLeft((s) => (s > 0 ? s - 1 : 0)), 1000);
    return () => clearInterval(id);
  }, [running]);
  const restart = useCallback((seconds: number) => setLeft(seconds), []);
  return [left, restart];
}
