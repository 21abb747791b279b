import type { ReactNode } from 'react';

/** Live events from the service; connection handling comes with the hub itself. */
export function RealtimeHubProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
