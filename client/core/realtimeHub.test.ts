import { RealtimeHub, hubTokenFactory, type HubConnectionLike, type Negotiation } from './realtimeHub';

class FakeConnection implements HubConnectionLike {
  handlers = new Map<string, Set<(...args: unknown[]) => void>>();
  closeCallbacks: Array<(e?: Error) => void> = [];
  started = false;
  stopped = false;
  private release!: () => void;
  private fail!: (e: Error) => void;
  readonly startGate = new Promise<void>((resolve, reject) => {
    this.release = resolve;
    this.fail = reject;
  });
  constructor(readonly negotiation: Negotiation) {}
  start() {
    return this.startGate.then(() => {
      this.started = true;
    });
  }
  finishStart() {
    this.release();
  }
  failStart() {
    this.fail(new Error('refused'));
  }
  async stop() {
    this.stopped = true;
  }
  on(event: string, h: (...args: unknown[]) => void) {
    if (!this.handlers.has(event)) this.handlers.set(event, new Set());
    this.handlers.get(event)!.add(h);
  }
  off(event: string, h: (...args: unknown[]) => void) {
    this.handlers.get(event)?.delete(h);
  }
  onclose(cb: (e?: Error) => void) {
    this.closeCallbacks.push(cb);
  }
  push(event: string, ...args: unknown[]) {
    this.handlers.get(event)?.forEach((h) => h(...args));
  }
  close() {
    this.closeCallbacks.forEach((cb) => cb());
  }
}

function setup() {
  const negotiations: Array<{ resolve: (n: Negotiation | null) => void; reject: (e: Error) => void; signal: AbortSignal }> = [];
  const connections: FakeConnection[] = [];
  const hub = new RealtimeHub({
    negotiate: (signal) => new Promise((resolve, reject) => negotiations.push({ resolve, reject, signal })),
    connect: (n) => {
      const c = new FakeConnection(n);
      connections.push(c);
      return c;
    },
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  /** Negotiates and starts the newest build. */
  const bringUp = async (url = 'ws://hub/clinic') => {
    negotiations.at(-1)!.resolve({ url, accessToken: 'hub-token' });
    await flush();
    connections.at(-1)!.finishStart();
    await flush();
    return connections.at(-1)!;
  };
  return { hub, negotiations, connections, flush, bringUp };
}

describe('RealtimeHub', () => {
  it('a handler subscribed before the connection is up receives events once it is', async () => {
    const { hub, bringUp } = setup();
    const seen: unknown[] = [];
    hub.subscribe('queueUpdated', (payload) => seen.push(payload));
    hub.setGroupKey('clinic-1');
    expect(hub.isConnected()).toBe(false);
    const conn = await bringUp();
    expect(conn.negotiation).toEqual({ url: 'ws://hub/clinic', accessToken: 'hub-token' });
    expect(hub.isConnected()).toBe(true);
    conn.push('queueUpdated', { doctorId: 'd1' });
    expect(seen).toEqual([{ doctorId: 'd1' }]);
  });

  it('unsubscribing one of two handlers of an event keeps the other', async () => {
    const { hub, bringUp } = setup();
    hub.setGroupKey('clinic-1');
    const conn = await bringUp();
    const a = vi.fn();
    const b = vi.fn();
    const offA = hub.subscribe('chatMessage', a);
    hub.subscribe('chatMessage', b);
    conn.push('chatMessage', 'hello');
    offA();
    conn.push('chatMessage', 'again');
    expect(a.mock.calls).toEqual([['hello']]);
    expect(b.mock.calls).toEqual([['hello'], ['again']]);
  });

  it('never gives SignalR a handler result', async () => {
    const { hub, bringUp } = setup();
    hub.setGroupKey('clinic-1');
    const conn = await bringUp();
    hub.subscribe('queueUpdated', () => 'a value');
    const attached = [...conn.handlers.get('queueUpdated')!][0];
    expect(attached()).toBeUndefined();
  });

  it('a key change during negotiation never makes the old build live', async () => {
    const { hub, negotiations, connections, flush, bringUp } = setup();
    const handler = vi.fn();
    hub.subscribe('queueUpdated', handler);
    hub.setGroupKey('clinic-1');
    const first = negotiations[0];
    hub.setGroupKey('clinic-2');
    expect(first.signal.aborted).toBe(true);
    first.resolve({ url: 'ws://hub/old', accessToken: 'old' });
    await flush();
    expect(connections).toHaveLength(0);
    const conn = await bringUp('ws://hub/new');
    expect(connections.map((c) => c.negotiation.url)).toEqual(['ws://hub/new']);
    conn.push('queueUpdated', 1);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('a key change while the old connection starts stops it instead of making it live', async () => {
    const { hub, negotiations, connections, flush, bringUp } = setup();
    const handler = vi.fn();
    hub.subscribe('queueUpdated', handler);
    hub.setGroupKey('clinic-1');
    negotiations[0].resolve({ url: 'ws://hub/old', accessToken: 'old' });
    await flush();
    const old = connections[0];
    hub.setGroupKey('clinic-2');
    old.finishStart();
    await flush();
    expect(old.stopped).toBe(true);
    expect(old.handlers.size).toBe(0);
    expect(hub.isConnected()).toBe(false);
    await bringUp();
    expect(hub.isConnected()).toBe(true);
  });

  it.each([
    ['an error answer', (n: { resolve: (v: null) => void }) => n.resolve(null)],
    ['a network failure', (n: { reject: (e: Error) => void }) => n.reject(new Error('offline'))],
  ])('after %s it stays disconnected and sends nothing more', async (_name, fail) => {
    const { hub, negotiations, connections, flush } = setup();
    hub.setGroupKey('clinic-1');
    fail(negotiations[0] as never);
    await flush();
    await new Promise((r) => setTimeout(r, 50));
    expect(hub.isConnected()).toBe(false);
    expect(negotiations).toHaveLength(1);
    expect(connections).toHaveLength(0);
  });

  it('a failed start and a final close leave it disconnected until the key changes', async () => {
    const { hub, negotiations, connections, flush, bringUp } = setup();
    hub.setGroupKey('clinic-1');
    negotiations[0].resolve({ url: 'ws://hub', accessToken: 't' });
    await flush();
    connections[0].failStart();
    await flush();
    expect(hub.isConnected()).toBe(false);

    hub.setGroupKey('clinic-2');
    const conn = await bringUp();
    expect(hub.isConnected()).toBe(true);
    conn.close();
    expect(hub.isConnected()).toBe(false);
    await flush();
    expect(negotiations).toHaveLength(2);
  });

  it('no key, no connection; the same key again changes nothing', async () => {
    const { hub, negotiations, bringUp } = setup();
    hub.setGroupKey(null);
    expect(negotiations).toHaveLength(0);
    hub.setGroupKey('clinic-1');
    const conn = await bringUp();
    hub.setGroupKey('clinic-1');
    expect(negotiations).toHaveLength(1);
    hub.setGroupKey(null);
    expect(conn.stopped).toBe(true);
    expect(hub.isConnected()).toBe(false);
  });
});

describe('hub token on reconnection', () => {
  it('uses the negotiated token first, then negotiates afresh for each reconnection', async () => {
    const tokens = ['renewed-1', 'renewed-2'];
    const negotiate = vi.fn(async () => ({ url: 'http://svc/hub', accessToken: tokens.shift() ?? '' }));
    const next = hubTokenFactory('first', negotiate);
    expect(await next()).toBe('first');
    expect(await next()).toBe('renewed-1');
    expect(await next()).toBe('renewed-2');
    // A failed negotiation falls back to the token it has; the service decides.
    negotiate.mockRejectedValueOnce(new Error('offline'));
    expect(await next()).toBe('first');
  });
});
