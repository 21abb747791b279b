import { useEffect } from 'react';

export const IDLE_SIGNAL_DELAY_MS = 5_000;

type IdleListener = () => void;
let listener: IdleListener = () => {};

/**
 * Where the workspace's feedback prompt listens for the doctor's quiet moments; until a prompt
 * listens the signal goes nowhere. It sits in the core, beside the prompt, so that the core never
 * reaches into a workspace: the dashboard only raises the signal.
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
