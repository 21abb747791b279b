import { useEffect } from 'react';

export const IDLE_SIGNAL_DELAY_MS = 5_000;

type IdleListener = () => void;
let listener: IdleListener = () => {};

/**
 * Where the workspace's feedback prompt will listen for the doctor's quiet moments. Until the
 * prompt exists the signal goes nowhere.
 */
export function setDoctorIdleListener(next: IdleListener | null): void {
  listener = next ?? (() => {});
}

/** Tells the listener once the doctor has had nothing to do for five seconds. */
export function useIdleSignal(idle: boolean): void {
  useEffect(() => {
    if (!idle) return;
    const timer = setTimeout(() => listener(), IDLE_SIGNAL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [idle]);
}
