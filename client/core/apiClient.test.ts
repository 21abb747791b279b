import { ApiClient, ApiError, tokenExpiry } from './apiClient';
import { memoryClientStore } from './clientStore';

const b64url = (value: unknown) =>
  btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const jwt = (claims: unknown) => `header.${b64url(claims)}.signature`;

describe('tokenExpiry', () => {
  // "?>?" and "~~~" encode to Base64 with "/" and "+", i.e. "_" and "-" in Base64url.
  const urlSafe = `h.${b64url({ exp: 1700000000, note: '?>?~~~' })}.s`;
  it.each([
    ['a plain token', jwt({ exp: 1700000000 }), 1700000000000],
    ['a payload with "-" and "_"', urlSafe, 1700000000000],
    ['a payload with padding left on', `h.${btoa(JSON.stringify({ exp: 42 }))}.s`, 42000],
    ['no exp', jwt({ sub: 'u1' }), undefined],
    ['exp zero', jwt({ exp: 0 }), undefined],
    ['two parts only', 'onlyheader', undefined],
    ['a payload that is not JSON', `h.${btoa('not json')}.s`, undefined],
    ['a payload that is not Base64', 'h.!!!.s', undefined],
    ['empty text', '', undefined],
  ])('%s', (_name, token, expected) => {
    expect(tokenExpiry(token)).toBe(expected);
  });

  it('really has the URL-safe characters in the case above', () => {
    expect(urlSafe.split('.')[1]).toMatch(/[-_]/);
  });
});

interface Sent {
  url: string;
  method: string;
  auth: string | null;
  body: string | undefined;
  credentials: RequestCredentials | undefined;
  signal: AbortSignal | undefined;
}

function json(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

function setup(opts: { token?: string; route?: string } = {}) {
  const store = memoryClientStore(opts.token ? { token: opts.token, user: '{"role":"doctor"}' } : {});
  const sent: Sent[] = [];
  let respond: (call: Sent) => Response | Promise<Response> = () => json(200, {});
  const fetchImpl = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const headers = new Headers(init?.headers);
    const call: Sent = {
      url: String(input),
      method: init?.method ?? 'GET',
      auth: headers.get('Authorization'),
      body: init?.body as string | undefined,
      credentials: init?.credentials,
      signal: init?.signal ?? undefined,
    };
    sent.push(call);
    return respond(call);
  });
  const restartAtLogin = vi.fn();
  const route = { current: opts.route ?? '/doctor/dashboard' };
  const client = new ApiClient({
    baseUrl: 'http://svc/api',
    store,
    fetch: fetchImpl as typeof fetch,
    currentRoute: () => route.current,
    restartAtLogin,
  });
  return { client, store, sent, restartAtLogin, route, respondWith: (fn: typeof respond) => (respond = fn) };
}

describe('ApiClient sending', () => {
  it('reads the token when each call leaves and sends credentials', async () => {
    const { client, store, sent } = setup({ token: 'first' });
    await client.get('/patients', { query: { q: 'ravi', page: 2, skip: undefined } });
    store.set('token', 'second');
    await client.post('/queue', { patientId: 'p1' });
    expect(sent.map((s) => s.auth)).toEqual(['Bearer first', 'Bearer second']);
    expect(sent[0].url).toBe('http://svc/api/patients?q=ravi&page=2');
    expect(sent[1].body).toBe('{"patientId":"p1"}');
    expect(sent.every((s) => s.credentials === 'include')).toBe(true);
  });

  it('sends no Authorization header without a token', async () => {
    const { client, sent } = setup();
    await client.get('/clinic/profile');
    expect(sent[0].auth).toBeNull();
  });

  it('hands back the service error body with the status', async () => {
    const { client, respondWith } = setup({ token: 't' });
    respondWith(() => json(409, { error: 'Patient already in queue', code: 'DUPLICATE' }));
    const err = await client.post('/queue', {}).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ kind: 'http', status: 409, message: 'Patient already in queue' });
    expect((err as ApiError).body?.code).toBe('DUPLICATE');
  });

  it('gives up after 30 s with an error that has no answer', async () => {
    vi.useFakeTimers();
    try {
      const { client, respondWith } = setup({ token: 't' });
      respondWith(
        (call) =>
          new Promise<Response>((_resolve, reject) => {
            call.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
          }),
      );
      const outcome = client.get('/slow').catch((e: unknown) => e);
      await vi.advanceTimersByTimeAsync(29_999);
      let settled = false;
      void outcome.then(() => (settled = true));
      await Promise.resolve();
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toMatchObject({ kind: 'timeout', status: undefined });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('ApiClient primed answers', () => {
  it('hands a primed answer to the first plain get of the path only, and asks afresh after it', async () => {
    const { client, sent, respondWith } = setup({ token: 't' });
    let n = 0;
    respondWith(() => json(200, { n: ++n }));
    client.prime('/queue');
    expect((await client.get('/queue')).data).toEqual({ n: 1 });
    expect((await client.get('/queue')).data).toEqual({ n: 2 });
    client.prime('/presence');
    await client.get('/presence', { query: { day: 'today' } });
    expect(sent.map((s) => s.url)).toEqual([
      'http://svc/api/queue',
      'http://svc/api/queue',
      'http://svc/api/presence',
      'http://svc/api/presence?day=today',
    ]);
  });

  it('hands an answer already in to takePrimed once; none before it is in', async () => {
    const { client, sent, respondWith } = setup({ token: 't' });
    respondWith(() => json(200, [{ id: 'q1' }]));
    const primed = client.prime('/queue');
    expect(client.takePrimed('/queue')).toBeUndefined();
    await primed;
    expect(client.takePrimed('/queue')?.data).toEqual([{ id: 'q1' }]);
    expect(client.takePrimed('/queue')).toBeUndefined();
    await client.get('/queue');
    expect(sent).toHaveLength(2);
  });

  it('asks afresh when the primed answer is more than a few seconds old', async () => {
    vi.useFakeTimers();
    try {
      const { client, sent } = setup({ token: 't' });
      client.prime('/queue');
      vi.advanceTimersByTime(6_000);
      await client.get('/queue');
      expect(sent).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('ApiClient renewal', () => {
  // Which failed calls renew the token: (status, called path, route the user is on).
  it.each([
    [401, '/patients', '/doctor/dashboard', true],
    [401, '/patients', '/superadmin/orgs', true],
    [401, '/auth/change-password', '/change-password', true],
    [403, '/patients', '/doctor/dashboard', false],
    [500, '/patients', '/doctor/dashboard', false],
    [401, '/auth/login', '/doctor/dashboard', false],
    [401, '/auth/refresh', '/doctor/dashboard', false],
    [401, '/auth/register', '/register', false],
    [401, '/auth/register/verify', '/register', false],
    [401, '/auth/verify-superadmin-otp', '/login', false],
    [401, '/patients', '/login', false],
    [401, '/patients', '/login?reason=role-changed', false],
    [401, '/kiosk/org1/queue', '/kiosk/org1', false],
  ])('status %i on %s from route %s renews: %s', async (status, path, route, renews) => {
    const { client, sent, respondWith } = setup({ token: 'old', route });
    respondWith((call) => {
      if (call.url.endsWith('/auth/refresh') && path !== '/auth/refresh') return json(200, { token: 'new', user: { role: 'doctor' } });
      return call.auth === 'Bearer new' ? json(200, { ok: true }) : json(status, { error: 'no' });
    });
    const outcome = await client.post(path, {}).then(
      () => 'ok',
      (e: ApiError) => e.status,
    );
    const renewals = sent.filter((s) => s.url.endsWith('/auth/refresh')).length - (path === '/auth/refresh' ? 1 : 0);
    expect(renewals).toBe(renews ? 1 : 0);
    expect(outcome).toBe(renews ? 'ok' : status);
  });

  it('a replayed call that fails with 401 again is handed back without a second renewal', async () => {
    const { client, sent, respondWith } = setup({ token: 'old' });
    respondWith((call) =>
      call.url.endsWith('/auth/refresh') ? json(200, { token: 'new', user: { role: 'doctor' } }) : json(401, { error: 'still no' }),
    );
    const err = await client.get('/patients').catch((e: ApiError) => e);
    expect(err).toMatchObject({ status: 401, message: 'still no' });
    expect(sent.map((s) => [s.url.split('/api')[1], s.auth])).toEqual([
      ['/patients', 'Bearer old'],
      ['/auth/refresh', null],
      ['/patients', 'Bearer new'],
    ]);
  });

  it('three calls failing together share one renewal and each gets its own second outcome', async () => {
    const { client, store, sent, respondWith } = setup({ token: 'old' });
    let releaseRefresh!: () => void;
    const refreshGate = new Promise<void>((r) => (releaseRefresh = r));
    respondWith(async (call) => {
      if (call.url.endsWith('/auth/refresh')) {
        await refreshGate;
        return json(200, { token: 'new', user: { id: 'u1', role: 'doctor' } });
      }
      if (call.auth === 'Bearer old') return json(401, { error: 'expired' });
      const which = call.url.split('/').pop();
      return which === 'b' ? json(404, { error: 'no b' }) : json(200, { which });
    });

    const a = client.get<{ which: string }>('/a');
    const b = client.get('/b').catch((e: ApiError) => e.status);
    const c = client.get<{ which: string }>('/c');
    await vi.waitFor(() => expect(sent.filter((s) => s.auth === 'Bearer old')).toHaveLength(3));
    releaseRefresh();

    expect((await a).data.which).toBe('a');
    expect(await b).toBe(404);
    expect((await c).data.which).toBe('c');
    expect(sent.filter((s) => s.url.endsWith('/auth/refresh'))).toHaveLength(1);
    const refresh = sent.find((s) => s.url.endsWith('/auth/refresh'))!;
    expect(refresh).toMatchObject({ method: 'POST', auth: null, body: '{}', credentials: 'include' });
    expect(sent.filter((s) => s.auth === 'Bearer new').map((s) => s.url.split('/').pop()).sort()).toEqual(['a', 'b', 'c']);
    expect(store.get('token')).toBe('new');
    expect(JSON.parse(store.get('user')!)).toEqual({ id: 'u1', role: 'doctor' });
  });

  it('a refused renewal clears the store, restarts at /login and sends none of the waiting calls again', async () => {
    const { client, store, sent, restartAtLogin, respondWith } = setup({ token: 'old' });
    let refuse!: () => void;
    const gate = new Promise<void>((r) => (refuse = r));
    respondWith(async (call) => {
      if (call.url.endsWith('/auth/refresh')) {
        await gate;
        return json(401, { error: 'refresh token expired' });
      }
      return json(401, { error: 'expired' });
    });

    const first = client.get('/first').catch((e: ApiError) => e);
    void client.get('/second');
    void client.get('/third');
    await vi.waitFor(() => expect(sent).toHaveLength(4));
    refuse();

    const err = await first;
    expect(err).toMatchObject({ status: 401 });
    expect(restartAtLogin).toHaveBeenCalledTimes(1);
    expect(store.get('token')).toBeNull();
    expect(store.get('user')).toBeNull();
    await new Promise((r) => setTimeout(r, 10));
    expect(sent.map((s) => s.url.split('/api')[1])).toEqual(['/first', '/second', '/third', '/auth/refresh']);
  });

  it('tells its listeners about a renewal', async () => {
    const { client, respondWith } = setup({ token: 'old' });
    const heard = vi.fn();
    client.onTokenRenewed(heard);
    respondWith((call) =>
      call.url.endsWith('/auth/refresh')
        ? json(200, { token: 'new', user: { role: 'admin' } })
        : call.auth === 'Bearer old'
          ? json(401, {})
          : json(200, {}),
    );
    await client.get('/x');
    expect(heard).toHaveBeenCalledWith('new', { role: 'admin' });
  });
});
