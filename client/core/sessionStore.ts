import { ApiError, serviceErrorCode, tokenExpiry, type ApiClient } from './apiClient';
import type { ClientStore } from './clientStore';
import { landingRoute, type User } from './roles';

export const RENEWAL_LEAD_MS = 120_000;
export const WARNING_LEAD_MS = 300_000;
// setTimeout cannot wait longer than this; longer delays are waited out in steps.
const MAX_TIMER_DELAY = 2_147_483_647;

/** Sign-in needs a second step: a one-time password was sent to `email`. */
export class OtpRequiredError extends Error {
  readonly email: string;
  constructor(email: string, message: string) {
    super(message);
    this.name = 'OtpRequiredError';
    this.email = email;
  }
}

export interface SessionState {
  user: User | null;
  token: string | null;
  isLoading: boolean;
  sessionWarning: boolean;
}

export type Navigate = (to: string, opts?: { replace?: boolean }) => void;

interface AuthAnswer {
  token?: unknown;
  user?: unknown;
  requiresOtp?: unknown;
  email?: unknown;
  message?: unknown;
}

function isUser(value: unknown): value is User {
  return !!value && typeof value === 'object' && typeof (value as User).role === 'string';
}

function parseUser(text: string): User | null {
  try {
    const value: unknown = JSON.parse(text);
    return isUser(value) ? value : null;
  } catch {
    return null;
  }
}

/** The signed-in user the store holds, read without starting a session (null when none or unreadable). */
export function storedUser(store: Pick<ClientStore, 'get'>): User | null {
  try {
    const text = store.get('token') ? store.get('user') : null;
    return text ? parseUser(text) : null;
  } catch {
    return null;
  }
}

export interface SessionStoreOptions {
  api: ApiClient;
  store: ClientStore;
  navigate?: Navigate;
  now?: () => number;
}

/**
 * Who is signed in: token, user record, restore state and the expiry warning.
 * Renews the token shortly before it expires and keeps the windows of the
 * program in step through the client store.
 */
export class SessionStore {
  private state: SessionState = { user: null, token: null, isLoading: true, sessionWarning: false };
  private listeners = new Set<() => void>();
  private readonly api: ApiClient;
  private readonly store: ClientStore;
  private readonly now: () => number;
  private navigateImpl: Navigate;
  private renewalTimer: ReturnType<typeof setTimeout> | undefined;
  private warningTimer: ReturnType<typeof setTimeout> | undefined;
  private renewalInFlight: Promise<void> | undefined;
  // Counts sign-outs, here or in another window: a renewal that started before one must not
  // write its token back.
  private signOuts = 0;
  private stopListening: Array<() => void> = [];

  constructor(opts: SessionStoreOptions) {
    this.api = opts.api;
    this.store = opts.store;
    this.now = opts.now ?? Date.now;
    this.navigateImpl = opts.navigate ?? ((to, o) => (o?.replace ? window.location.replace(to) : window.location.assign(to)));
  }

  getState = (): SessionState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  setNavigator(navigate: Navigate) {
    this.navigateImpl = navigate;
  }

  /** Restores the stored sign-in and starts following other windows; returns the stop. */
  start(): () => void {
    this.restore();
    this.stopListening.push(
      this.store.onExternalChange((key, value) => this.followOtherWindow(key, value)),
      this.api.onTokenRenewed((token, user) => {
        if (isUser(user)) this.adoptRenewal(token, user);
      }),
    );
    return () => this.stop();
  }

  stop() {
    this.stopListening.splice(0).forEach((off) => off());
    this.cancelRenewal();
    this.cancelWarning();
  }

  private restore() {
    let token: string | null = null;
    let user: User | null = null;
    try {
      token = this.store.get('token');
      const text = this.store.get('user');
      if (token && text) {
        user = parseUser(text);
        if (!user) throw new Error('stored user record does not parse');
      } else {
        token = null;
      }
    } catch {
      token = null;
      user = null;
      this.store.remove('token');
      this.store.remove('user');
    }
    this.publish({ token, user, isLoading: false }, true);
    if (token) this.armRenewal(token);
  }

  // ---- public actions ----

  async login(identifier: string, password: string): Promise<void> {
    const res = await this.api.post<AuthAnswer>('/auth/login', { identifier, password });
    const data = res.data ?? {};
    if (data.requiresOtp) {
      throw new OtpRequiredError(String(data.email ?? ''), String(data.message ?? ''));
    }
    this.completeSignIn(data);
  }

  async verifySuperadminOtp(email: string, otp: string): Promise<void> {
    const res = await this.api.post<AuthAnswer>('/auth/verify-superadmin-otp', { email, otp });
    this.completeSignIn(res.data ?? {});
  }

  logout() {
    this.signOuts++;
    // Sent before the token is removed so it still carries it; the answer does not matter.
    this.api.post('/auth/logout').catch(() => {});
    this.store.remove('token');
    this.store.remove('user');
    this.broadcastLogout();
    this.cancelRenewal();
    this.publish({ token: null, user: null, sessionWarning: false });
    this.navigateImpl('/login', { replace: true });
  }

  updateUser(fields: Partial<User>) {
    const current = this.state.user;
    if (!current) return;
    const merged = { ...current, ...fields } as User;
    this.store.set('user', JSON.stringify(merged));
    this.publish({ user: merged });
  }

  setSession(token: string, user: User) {
    this.store.set('token', token);
    this.store.set('user', JSON.stringify(user));
    this.publish({ token, user });
    this.armRenewal(token);
  }

  dismissSessionWarning = () => {
    this.publish({ sessionWarning: false });
  };

  // ---- sign-in and renewal ----

  private completeSignIn(data: AuthAnswer) {
    if (typeof data.token !== 'string' || !data.token || !isUser(data.user)) {
      throw new Error('The service answered without a session');
    }
    this.setSession(data.token, data.user);
    this.navigateImpl(landingRoute(data.user));
  }

  private armRenewal(token: string) {
    this.cancelRenewal();
    const expiry = tokenExpiry(token);
    if (expiry === undefined) return;
    const delay = expiry - this.now() - RENEWAL_LEAD_MS;
    if (delay <= 0) {
      void this.renew();
      return;
    }
    this.renewalTimer = this.later(expiry - RENEWAL_LEAD_MS, () => {
      this.renewalTimer = undefined;
      void this.renew();
    }, (t) => (this.renewalTimer = t));
  }

  /** One renewal at a time: a second request while one runs joins it. */
  renew(): Promise<void> {
    this.renewalInFlight ??= this.doRenew().finally(() => {
      this.renewalInFlight = undefined;
    });
    return this.renewalInFlight;
  }

  private async doRenew() {
    const signOuts = this.signOuts;
    let data: AuthAnswer;
    try {
      data = (await this.api.post<AuthAnswer>('/auth/refresh', {})).data ?? {};
    } catch (err) {
      if (signOuts !== this.signOuts) return;
      const code = serviceErrorCode(err);
      if (err instanceof ApiError && (code === 'ROLE_CHANGED' || code === 'USER_DEACTIVATED')) {
        this.store.remove('token');
        this.store.remove('user');
        this.broadcastLogout();
        this.cancelRenewal();
        this.publish({ token: null, user: null, sessionWarning: false });
        this.navigateImpl('/login?reason=role-changed', { replace: true });
      }
      // Any other failure leaves the sign-in as it is; the warning stays the only sign.
      return;
    }
    // Signed out meanwhile, perhaps in another window whose sign-out call failed: the refresh
    // cookie still worked, but this window stays signed out.
    if (signOuts !== this.signOuts) return;
    if (typeof data.token !== 'string' || !data.token || !isUser(data.user)) return;
    this.store.set('token', data.token);
    this.store.set('user', JSON.stringify(data.user));
    this.adoptRenewal(data.token, data.user);
  }

  private adoptRenewal(token: string, user: User) {
    if (!this.state.token) return;
    this.publish({ token, user, sessionWarning: false });
    this.armRenewal(token);
  }

  private cancelRenewal() {
    clearTimeout(this.renewalTimer);
    this.renewalTimer = undefined;
  }

  private cancelWarning() {
    clearTimeout(this.warningTimer);
    this.warningTimer = undefined;
  }

  private armWarning() {
    this.cancelWarning();
    const expiry = tokenExpiry(this.state.token);
    if (expiry === undefined) return;
    const at = expiry - WARNING_LEAD_MS;
    if (at - this.now() <= 0) {
      this.publish({ sessionWarning: true });
      return;
    }
    this.warningTimer = this.later(at, () => {
      this.warningTimer = undefined;
      this.publish({ sessionWarning: true });
    }, (t) => (this.warningTimer = t));
  }

  /** Runs `fire` at the instant `at`, stepping through delays longer than a timer accepts. */
  private later(at: number, fire: () => void, rearmed: (t: ReturnType<typeof setTimeout>) => void) {
    const remaining = at - this.now();
    if (remaining > MAX_TIMER_DELAY) {
      return setTimeout(() => rearmed(this.later(at, fire, rearmed)), MAX_TIMER_DELAY);
    }
    return setTimeout(fire, Math.max(0, remaining));
  }

  // ---- other windows ----

  private broadcastLogout() {
    this.store.set('logout-event', String(this.now()));
    this.store.remove('logout-event');
  }

  private followOtherWindow(key: string, value: string | null) {
    if (key === 'logout-event') {
      this.signOuts++;
      this.cancelRenewal();
      this.renewalInFlight = undefined;
      this.publish({ token: null, user: null, sessionWarning: false });
      this.navigateImpl('/login', { replace: true });
    } else if (key === 'token') {
      if (value && value !== this.state.token) this.publish({ token: value });
    } else if (key === 'user') {
      if (!value) return;
      const user = parseUser(value);
      if (user) this.publish({ user });
    }
  }

  private publish(patch: Partial<SessionState>, forceWarning = false) {
    const prev = this.state;
    const next = { ...prev, ...patch };
    if (
      next.user === prev.user &&
      next.token === prev.token &&
      next.isLoading === prev.isLoading &&
      next.sessionWarning === prev.sessionWarning &&
      !forceWarning
    ) {
      return;
    }
    this.state = next;
    if (next.token !== prev.token || forceWarning) {
      // Cancelling first matters: a warning already set belongs to the old token.
      if (!next.token) this.cancelWarning();
      else this.armWarning();
    }
    this.listeners.forEach((l) => l());
  }
}
