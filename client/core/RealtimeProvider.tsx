import { createContext, useContext, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { RealtimeHub, type EventHandler } from './realtimeHub';
import { useSession } from './session';

export interface Realtime {
  subscribe: (event: string, handler: EventHandler) => () => void;
  isConnected: boolean;
}

const HubContext = createContext<RealtimeHub | null>(null);

let pageHub: RealtimeHub | undefined;

/** Keeps the page's one hub connected to the signed-in user's clinic, or else organisation. */
export function RealtimeHubProvider({ hub: given, children }: { hub?: RealtimeHub; children: ReactNode }) {
  const [hub] = useState(() => given ?? (pageHub ??= new RealtimeHub()));
  const { user } = useSession();
  // A temporary password opens nothing but its own change: no live data until it is changed.
  const key = user?.mustChangePassword ? null : user?.clinicId || user?.orgId || null;
  useEffect(() => {
    hub.setGroupKey(key);
  }, [hub, key]);
  useEffect(() => () => hub.dispose(), [hub]);
  return <HubContext.Provider value={hub}>{children}</HubContext.Provider>;
}

const noop = () => {};
const detached = { subscribe: () => noop, onConnectedChange: () => noop, isConnected: () => false };

/** Subscribe to pushed events and read the connected flag; harmless outside the provider. */
export function useRealtime(): Realtime {
  const hub = useContext(HubContext);
  const source = hub ?? detached;
  const isConnected = useSyncExternalStore(source.onConnectedChange, source.isConnected);
  return { subscribe: source.subscribe, isConnected };
}

/** Runs `handler` for every `event` pushed while the component is mounted. */
export function useRealtimeEvent(event: string, handler: EventHandler) {
  const { subscribe } = useRealtime();
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => subscribe(event, (...args) => latest.current(...args)), [subscribe, event]);
}
