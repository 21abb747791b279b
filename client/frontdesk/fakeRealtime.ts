// A stand-in for the real-time provider in the board tests:
//   vi.mock('../core/RealtimeProvider', () => import('./fakeRealtime'));
// then pushEvent(...) delivers an event to the mounted page's handlers.
import { act } from '@testing-library/react';
import { useEffect, useRef } from 'react';

type Handler = (...args: unknown[]) => void;
const handlers = new Map<string, Set<Handler>>();

function subscribe(event: string, handler: Handler) {
  if (!handlers.has(event)) handlers.set(event, new Set());
  handlers.get(event)!.add(handler);
  return () => void handlers.get(event)!.delete(handler);
}

export function useRealtime() {
  return { subscribe, isConnected: true };
}

export function useRealtimeEvent(event: string, handler: Handler) {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => subscribe(event, (...args) => latest.current(...args)), [event]);
}

export const pushEvent = (event: string, payload: unknown) =>
  act(() => handlers.get(event)?.forEach((h) => h(payload)));

export const clearEvents = () => handlers.clear();

/** How many handlers are still subscribed: none once the page has unmounted. */
export const subscriberCount = () => [...handlers.values()].reduce((n, set) => n + set.size, 0);
