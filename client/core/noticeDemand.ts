import { useSyncExternalStore } from 'react';

// The notice area and its library load once a module that raises notices has loaded, so the
// sign-in page, which raises none, does not carry them. Notices raised before the area is up
// are not lost: the library replays them when the area subscribes.
let wanted = false;
const listeners = new Set<() => void>();

export function wantNoticeArea() {
  if (wanted) return;
  wanted = true;
  listeners.forEach((listener) => listener());
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useNoticeAreaWanted() {
  return useSyncExternalStore(subscribe, () => wanted);
}
