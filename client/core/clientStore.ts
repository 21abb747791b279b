/**
 * The web view's persisted key-value store: text values shared by every window
 * of the program and kept across restarts. Other windows' writes arrive as
 * change notifications; a window never hears its own writes.
 */
export interface ClientStore {
  get(key: string): string | null;
  set(key: string, value: string): void;
  remove(key: string): void;
  /** Listens to changes made by other windows; returns the unsubscribe. */
  onExternalChange(listener: (key: string, newValue: string | null, oldValue: string | null) => void): () => void;
}

export function browserClientStore(storage: Storage = window.localStorage, target: Window = window): ClientStore {
  return {
    get: (key) => {
      try {
        return storage.getItem(key);
      } catch {
        return null;
      }
    },
    set: (key, value) => storage.setItem(key, value),
    remove: (key) => storage.removeItem(key),
    onExternalChange(listener) {
      const handle = (e: StorageEvent) => {
        if (e.storageArea !== storage || e.key === null) return;
        listener(e.key, e.newValue, e.oldValue);
      };
      target.addEventListener('storage', handle);
      return () => target.removeEventListener('storage', handle);
    },
  };
}

/** An in-memory store for tests; `emitExternal` plays another window's write. */
export function memoryClientStore(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const listeners = new Set<(key: string, newValue: string | null, oldValue: string | null) => void>();
  const store: ClientStore & {
    emitExternal(key: string, value: string | null): void;
    values: Map<string, string>;
  } = {
    values,
    get: (key) => values.get(key) ?? null,
    set: (key, value) => void values.set(key, value),
    remove: (key) => void values.delete(key),
    onExternalChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    emitExternal(key, value) {
      const old = values.get(key) ?? null;
      if (value === null) values.delete(key);
      else values.set(key, value);
      listeners.forEach((l) => l(key, value, old));
    },
  };
  return store;
}

let shared: ClientStore | undefined;
export function clientStore(): ClientStore {
  return (shared ??= browserClientStore());
}
