import { ApiClient } from './apiClient';
import { memoryClientStore } from './clientStore';
import { OtpRequiredError, SessionStore } from './sessionStore';

const NOW = Date.UTC(2026, 0, 10, 9, 0, 0);
const b64url = (v: unknown) => btoa(JSON.stringify(v)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const tokenExpiringIn = (ms: number, tag = 't') => `h.${b64url({ exp: Math.floor((NOW + ms) / 1000), tag })}.s`;
const doctor = { id: 'd1', name: 'Asha Rao', email: 'asha@clinic.in', role: 'doctor', clinicId: 'c1' };

function json(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

function setup(stored: Record<string, string> = {}) {
  const store = memoryClientStore(stored);
  const calls: string[] = [];
  const written: string[] = [];
  const setSpy = store.set.bind(store);
  store.set = (k, v) => {
    written.push(k);
    setSpy(k, v);
  };
  let respond: (path: string, body: unknown) => Response | Promise<Response> = () => json(200, {});
  const fetchImpl = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const path = String(input).replace('http://svc/api', '');
    calls.push(path);
    return respond(path, init?.body ? JSON.parse(String(init.body)) : undefined);
  });
  const api = new ApiClient({ baseUrl: 'http://svc/api', store, fetch: fetchImpl as typeof fetch, currentRoute: () => '/doctor/dashboard', restartAtLogin: vi.fn() });
  const navigate = vi.fn();
  const session = new SessionStore({ api, store, navigate });
  return { session, store, calls, written, navigate, respondWith: (fn: typeof respond) => (respond = fn) };
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
});
afterEach(() => vi.useRealTimers());

describe('restoring at start', () => {
  it('publishes the stored sign-in', () => {
    const token = tokenExpiringIn(3_600_000);
    const { session } = setup({ token, user: JSON.stringify(doctor) });
    expect(session.getState().isLoading).toBe(true);
    session.start();
    expect(session.getState()).toMatchObject({ token, user: doctor, isLoading: false, sessionWarning: false });
  });

  it.each([
    ['a user record that does not parse', { token: 'x.y.z', user: '{oops' }],
    ['a user record that is not a record', { token: 'x.y.z', user: '"text"' }],
  ])('removes both keys for %s', (_name, stored) => {
    const { session, store } = setup(stored);
    session.start();
    expect(session.getState()).toMatchObject({ token: null, user: null, isLoading: false });
    expect(store.get('token')).toBeNull();
    expect(store.get('user')).toBeNull();
  });

  it('with nothing stored just stops loading', () => {
    const { session } = setup();
    session.start();
    expect(session.getState()).toMatchObject({ token: null, user: null, isLoading: false });
  });
});

describe('renewal and warning scheduling', () => {
  it('a token expiring in 90 s renews at once and warns at once; the renewal clears the warning', async () => {
    const { session, calls, respondWith, store } = setup({ token: tokenExpiringIn(90_000), user: JSON.stringify(doctor) });
    const renewed = tokenExpiringIn(3_600_000, 'renewed');
    respondWith((path) => (path === '/auth/refresh' ? json(200, { token: renewed, user: doctor }) : json(404, {})));
    session.start();
    expect(session.getState().sessionWarning).toBe(true);
    expect(calls).toEqual(['/auth/refresh']);
    await vi.advanceTimersByTimeAsync(0);
    expect(session.getState()).toMatchObject({ token: renewed, sessionWarning: false });
    expect(store.get('token')).toBe(renewed);
  });

  it('renews 2 minutes and warns 5 minutes before expiry', async () => {
    const { session, calls, respondWith } = setup({ token: tokenExpiringIn(600_000), user: JSON.stringify(doctor) });
    respondWith(() => json(200, { token: tokenExpiringIn(3_600_000, 'n'), user: doctor }));
    session.start();
    await vi.advanceTimersByTimeAsync(299_000);
    expect(session.getState().sessionWarning).toBe(false);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(session.getState().sessionWarning).toBe(true);
    await vi.advanceTimersByTimeAsync(179_000);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(calls).toEqual(['/auth/refresh']);
    expect(session.getState().sessionWarning).toBe(false);
  });

  it('a token without exp schedules nothing', async () => {
    const token = `h.${b64url({ sub: 'd1' })}.s`;
    const { session, calls } = setup({ token, user: JSON.stringify(doctor) });
    session.start();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(30 * 24 * 3_600_000);
    expect(calls).toEqual([]);
    expect(session.getState().sessionWarning).toBe(false);
  });

  it('a token valid for 40 days is renewed 2 minutes before expiry, not at once', async () => {
    const days40 = 40 * 24 * 3_600_000;
    const { session, calls, respondWith } = setup({ token: tokenExpiringIn(days40), user: JSON.stringify(doctor) });
    respondWith(() => json(200, { token: tokenExpiringIn(days40 * 2, 'n'), user: doctor }));
    session.start();
    await vi.advanceTimersByTimeAsync(days40 - 120_001);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(['/auth/refresh']);
  });

  it.each(['ROLE_CHANGED', 'USER_DEACTIVATED'])('renewal answered %s signs out everywhere', async (code) => {
    const { session, store, navigate, written, respondWith } = setup({ token: tokenExpiringIn(60_000), user: JSON.stringify(doctor) });
    respondWith(() => json(401, { error: 'Please sign in again', code }));
    session.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(session.getState()).toMatchObject({ token: null, user: null, sessionWarning: false });
    expect(store.get('token')).toBeNull();
    expect(store.get('user')).toBeNull();
    expect(written).toContain('logout-event');
    expect(store.get('logout-event')).toBeNull();
    expect(navigate).toHaveBeenCalledWith('/login?reason=role-changed', { replace: true });
  });

  it('any other renewal failure leaves the sign-in and the warning as they are', async () => {
    const { session, navigate, respondWith } = setup({ token: tokenExpiringIn(60_000), user: JSON.stringify(doctor) });
    respondWith(() => json(500, { error: 'down' }));
    session.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(session.getState()).toMatchObject({ user: doctor, sessionWarning: true });
    expect(navigate).not.toHaveBeenCalled();
  });
});

describe('signing in', () => {
  it('completes sign-in: stores, publishes and goes to the landing route', async () => {
    const { session, store, navigate, respondWith, calls } = setup();
    const token = tokenExpiringIn(3_600_000);
    respondWith((path, body) => {
      expect(body).toEqual({ identifier: 'asha@clinic.in', password: 'pw' });
      return path === '/auth/login' ? json(200, { token, user: { ...doctor, onboardingComplete: false } }) : json(404, {});
    });
    session.start();
    await session.login('asha@clinic.in', 'pw');
    expect(calls).toEqual(['/auth/login']);
    expect(store.get('token')).toBe(token);
    expect(session.getState().user?.name).toBe('Asha Rao');
    expect(navigate).toHaveBeenCalledWith('/onboarding');
  });

  it('raises OtpRequiredError with the e-mail and message when a second step is needed', async () => {
    const { session, respondWith, store } = setup();
    respondWith(() => json(200, { requiresOtp: true, email: 'root@halvora.in', message: 'Code sent' }));
    session.start();
    const err = await session.login('root@halvora.in', 'pw').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(OtpRequiredError);
    expect(err).toMatchObject({ email: 'root@halvora.in', message: 'Code sent' });
    expect(store.get('token')).toBeNull();
  });

  it('hands the service error of a wrong password to the caller', async () => {
    const { session, respondWith, calls } = setup();
    respondWith(() => json(401, { error: 'Invalid credentials' }));
    session.start();
    await expect(session.login('a', 'b')).rejects.toMatchObject({ status: 401, message: 'Invalid credentials' });
    expect(calls).toEqual(['/auth/login']);
  });
});

describe('signing out and other windows', () => {
  it('logout calls the service with the token, clears everything and broadcasts', async () => {
    const { session, store, navigate, written, calls } = setup({ token: tokenExpiringIn(3_600_000), user: JSON.stringify(doctor) });
    session.start();
    session.logout();
    expect(calls).toEqual(['/auth/logout']);
    expect(session.getState()).toMatchObject({ token: null, user: null, sessionWarning: false });
    expect(store.get('token')).toBeNull();
    expect(written).toContain('logout-event');
    expect(navigate).toHaveBeenCalledWith('/login', { replace: true });
    expect(vi.getTimerCount()).toBe(1); // only the logout call's own time-out
  });

  it('follows a sign-out in another window without calling the service', () => {
    const { session, store, navigate, calls } = setup({ token: tokenExpiringIn(3_600_000), user: JSON.stringify(doctor) });
    session.start();
    store.emitExternal('logout-event', String(NOW));
    expect(session.getState()).toMatchObject({ token: null, user: null });
    expect(navigate).toHaveBeenCalledWith('/login', { replace: true });
    expect(calls).toEqual([]);
  });

  it('a sign-out in another window cancels the pending renewal and the one under way', async () => {
    // Pending: the timer 2 minutes before expiry must never fire a renewal.
    const pending = setup({ token: tokenExpiringIn(600_000), user: JSON.stringify(doctor) });
    pending.session.start();
    pending.store.emitExternal('token', null);
    pending.store.emitExternal('user', null);
    pending.store.emitExternal('logout-event', String(NOW));
    await vi.advanceTimersByTimeAsync(600_000);
    expect(pending.calls).toEqual([]);

    // Under way: the other window's POST /auth/logout failed, so the refresh cookie still
    // works; the answer must not sign this window in again.
    const running = setup({ token: tokenExpiringIn(60_000), user: JSON.stringify(doctor) });
    let answer!: (r: Response) => void;
    running.respondWith(() => new Promise<Response>((resolve) => (answer = resolve)));
    running.session.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(running.calls).toEqual(['/auth/refresh']);
    running.store.emitExternal('token', null);
    running.store.emitExternal('user', null);
    running.store.emitExternal('logout-event', String(NOW));
    answer(json(200, { token: tokenExpiringIn(3_600_000, 'new'), user: doctor }));
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(running.store.get('token')).toBeNull();
    expect(running.session.getState()).toMatchObject({ token: null, user: null });
    expect(running.calls).toEqual(['/auth/refresh']);
  });

  it('adopts a token and user written by another window; ignores a user that does not parse', () => {
    const { session, store } = setup({ token: tokenExpiringIn(3_600_000), user: JSON.stringify(doctor) });
    session.start();
    const newer = tokenExpiringIn(200_000, 'other');
    store.emitExternal('token', newer);
    expect(session.getState().token).toBe(newer);
    // The new token expires within 5 minutes: its warning is due at once.
    expect(session.getState().sessionWarning).toBe(true);
    store.emitExternal('user', JSON.stringify({ ...doctor, name: 'Asha R.' }));
    expect(session.getState().user?.name).toBe('Asha R.');
    store.emitExternal('user', '{broken');
    expect(session.getState().user?.name).toBe('Asha R.');
  });

  it('updateUser merges and stores; does nothing when signed out', () => {
    const { session, store } = setup({ token: tokenExpiringIn(3_600_000), user: JSON.stringify({ ...doctor, mustChangePassword: true }) });
    session.start();
    session.updateUser({ mustChangePassword: false });
    expect(JSON.parse(store.get('user')!)).toMatchObject({ name: 'Asha Rao', mustChangePassword: false });
    session.logout();
    session.updateUser({ name: 'ghost' });
    expect(store.get('user')).toBeNull();
  });
});
