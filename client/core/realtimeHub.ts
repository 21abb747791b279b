import { apiBaseUrl } from './config';
import { clientStore } from './clientStore';

export type EventHandler = (...args: unknown[]) => void;

/** What the hub needs of a SignalR connection. */
export interface HubConnectionLike {
  start(): Promise<void>;
  stop(): Promise<void>;
  on(event: string, handler: (...args: unknown[]) => void): void;
  off(event: string, handler: (...args: unknown[]) => void): void;
  onclose(callback: (error?: Error) => void): void;
}

export interface Negotiation {
  url: string;
  accessToken: string;
}

export interface RealtimeHubOptions {
  negotiate?: (signal: AbortSignal) => Promise<Negotiation | null>;
  connect?: (negotiation: Negotiation) => HubConnectionLike | Promise<HubConnectionLike>;
}

/** Automatic reconnection after 0, 2, 10 and 30 seconds; after the fourth failure the connection closes. */
export const RECONNECT_DELAYS_MS = [0, 2_000, 10_000, 30_000];

/**
 * The plain negotiate request: outside the API client (no cookies, no renewal),
 * with the stored token as bearer.
 */
export async function negotiateWithService(signal: AbortSignal): Promise<Negotiation | null> {
  const token = clientStore().get('token') ?? '';
  const res = await fetch(`${apiBaseUrl}/signalr/negotiate`, {
    headers: { Authorization: `Bearer ${token}` },
    credentials: 'omit',
    signal,
  });
  if (!res.ok) return null;
  const data = (await res.json()) as Partial<Negotiation> | null;
  if (!data || typeof data.url !== 'string' || !data.url) return null;
  return { url: data.url, accessToken: typeof data.accessToken === 'string' ? data.accessToken : '' };
}

/**
 * The hub token for each connection attempt: the negotiated one first, then a fresh one for
 * every reconnection. The service closes a connection when its token expires, so reconnecting
 * with the old token would only be refused; a fresh negotiation carries the renewed sign-in.
 */
export function hubTokenFactory(initial: string, negotiate: (signal: AbortSignal) => Promise<Negotiation | null>): () => Promise<string> {
  let first = true;
  return async () => {
    if (first) {
      first = false;
      return initial;
    }
    try {
      return (await negotiate(new AbortController().signal))?.accessToken || initial;
    } catch {
      return initial;
    }
  };
}

/** The SignalR library loads only once someone has a clinic to listen to, never for the sign-in page. */
export async function signalrConnection({ url, accessToken }: Negotiation): Promise<HubConnectionLike> {
  const { HubConnectionBuilder, LogLevel } = await import('@microsoft/signalr');
  return new HubConnectionBuilder()
    .withUrl(url, { accessTokenFactory: hubTokenFactory(accessToken, negotiateWithService) })
    .withAutomaticReconnect(RECONNECT_DELAYS_MS)
    .configureLogging(LogLevel.None)
    .build();
}

interface Build {
  key: string;
  tornDown: boolean;
  abort: AbortController;
  connection?: HubConnectionLike;
}

/**
 * One live connection per clinic (or organisation) and a registry of handlers
 * by event name that outlives connections: every handler is attached to each
 * new connection as it comes up.
 */
export class RealtimeHub {
  private readonly registry = new Map<string, Map<EventHandler, (...args: unknown[]) => void>>();
  private readonly negotiate: NonNullable<RealtimeHubOptions['negotiate']>;
  private readonly connect: NonNullable<RealtimeHubOptions['connect']>;
  private key: string | null = null;
  private build: Build | null = null;
  private live: HubConnectionLike | null = null;
  private connected = false;
  private listeners = new Set<() => void>();

  constructor(opts: RealtimeHubOptions = {}) {
    this.negotiate = opts.negotiate ?? negotiateWithService;
    this.connect = opts.connect ?? signalrConnection;
  }

  isConnected = (): boolean => this.connected;

  onConnectedChange = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  subscribe = (event: string, handler: EventHandler): (() => void) => {
    let handlers = this.registry.get(event);
    if (!handlers) this.registry.set(event, (handlers = new Map()));
    if (!handlers.has(handler)) {
      // SignalR treats a handler's return value as an answer to the server: never give it one.
      const attached = (...args: unknown[]) => {
        handler(...args);
      };
      handlers.set(handler, attached);
      this.live?.on(event, attached);
    }
    return () => {
      const attached = this.registry.get(event)?.get(handler);
      if (!attached) return;
      this.registry.get(event)!.delete(handler);
      if (this.registry.get(event)!.size === 0) this.registry.delete(event);
      this.live?.off(event, attached);
    };
  };

  /** The signed-in user's `clinicId`, else `orgId`; null means no connection. */
  setGroupKey(key: string | null) {
    if (key === this.key) return;
    this.tearDown();
    this.key = key;
    if (!key) return;
    const build: Build = { key, tornDown: false, abort: new AbortController() };
    this.build = build;
    void this.run(build);
  }

  dispose() {
    this.key = null;
    this.tearDown();
  }

  private async run(build: Build) {
    let negotiation: Negotiation | null;
    try {
      negotiation = await this.negotiate(build.abort.signal);
    } catch {
      return;
    }
    // Nothing is retried; only a change of key starts another attempt.
    if (!negotiation || build.tornDown || this.key !== build.key) return;

    let connection: HubConnectionLike;
    try {
      connection = await this.connect(negotiation);
    } catch {
      return;
    }
    if (build.tornDown) return;
    build.connection = connection;
    connection.onclose(() => {
      if (build.tornDown) return;
      if (this.live === connection) this.live = null;
      this.setConnected(false);
    });
    try {
      await connection.start();
    } catch {
      return;
    }
    if (build.tornDown) {
      connection.stop().catch(() => {});
      return;
    }
    this.live = connection;
    for (const [event, handlers] of this.registry) {
      for (const attached of handlers.values()) connection.on(event, attached);
    }
    this.setConnected(true);
  }

  private tearDown() {
    const build = this.build;
    this.build = null;
    if (build) {
      build.tornDown = true;
      build.abort.abort();
      build.connection?.stop().catch(() => {});
    }
    this.live = null;
    this.setConnected(false);
  }

  private setConnected(value: boolean) {
    if (this.connected === value) return;
    this.connected = value;
    this.listeners.forEach((l) => l());
  }
}
