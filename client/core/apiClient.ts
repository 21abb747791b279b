import { apiBaseUrl } from './config';
import { clientStore, type ClientStore } from './clientStore';

export type QueryValue = string | number | boolean | null | undefined;

export interface RequestOptions {
  query?: Record<string, QueryValue>;
  headers?: Record<string, string>;
  /** 'json' (default) parses the answer; the others hand back raw bytes or text. */
  responseType?: 'json' | 'text' | 'blob' | 'arrayBuffer';
  signal?: AbortSignal;
}

export interface ApiResponse<T = unknown> {
  status: number;
  data: T;
  headers: Headers;
}

/** The error body every failed service call may carry. */
export interface ServiceErrorBody {
  error?: string;
  code?: string;
  message?: string;
  [field: string]: unknown;
}

export type ApiErrorKind = 'http' | 'network' | 'timeout' | 'aborted';

export class ApiError extends Error {
  readonly kind: ApiErrorKind;
  readonly request: { method: string; path: string; url: string };
  /** Present only when the service answered. */
  readonly status?: number;
  readonly data?: unknown;

  constructor(
    kind: ApiErrorKind,
    message: string,
    request: { method: string; path: string; url: string },
    status?: number,
    data?: unknown,
  ) {
    super(message);
    this.name = 'ApiError';
    this.kind = kind;
    this.request = request;
    this.status = status;
    this.data = data;
  }

  get body(): ServiceErrorBody | undefined {
    return this.data && typeof this.data === 'object' ? (this.data as ServiceErrorBody) : undefined;
  }
}

/** The service's `error` text of a failed call, if it sent one. */
export function serviceError(err: unknown): string | undefined {
  if (err instanceof ApiError) {
    const text = err.body?.error;
    if (typeof text === 'string' && text.trim()) return text;
  }
  return undefined;
}

/** What a page shows for a failed call: the service's `error`, else its own fallback. */
export function errorText(err: unknown, fallback: string): string {
  return serviceError(err) ?? fallback;
}

/** The service's machine-readable `code` of a failed call. */
export function serviceErrorCode(err: unknown): string | undefined {
  if (err instanceof ApiError) {
    const code = err.body?.code;
    if (typeof code === 'string') return code;
  }
  return undefined;
}

/**
 * The expiry of a JSON Web Token in milliseconds since 1970, read from the
 * `exp` claim of its Base64url payload; undefined when it cannot be read.
 */
export function tokenExpiry(token: string | null | undefined): number | undefined {
  if (!token) return undefined;
  try {
    const part = token.split('.')[1];
    if (!part) return undefined;
    let b64 = part.replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4) b64 += '=';
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const claims: unknown = JSON.parse(new TextDecoder().decode(bytes));
    if (!claims || typeof claims !== 'object') return undefined;
    const exp = (claims as { exp?: unknown }).exp;
    if (typeof exp !== 'number' || !Number.isFinite(exp) || exp === 0) return undefined;
    return exp * 1000;
  } catch {
    return undefined;
  }
}

interface Call {
  method: string;
  path: string;
  body?: unknown;
  options: RequestOptions;
  retried: boolean;
  authorization?: string;
}

export interface ApiClientOptions {
  baseUrl: string;
  store: ClientStore;
  fetch?: typeof fetch;
  timeoutMs?: number;
  /** The route the user is on (the page's path, not the called one). */
  currentRoute?: () => string;
  /** A full page load of the sign-in route, dropping every bit of front-end state. */
  restartAtLogin?: () => void;
}

// How long a primed answer waits for its page: older, it is asked for afresh.
const PRIMED_ANSWER_MS = 5_000;

// Calls whose 401 means "wrong credentials" or "renewal refused", never "renew me".
const NO_RENEWAL_PATHS = ['/auth/login', '/auth/refresh', '/auth/register'];

/**
 * The one configured client for service calls. It adds the bearer token, and
 * on a 401 renews the token once — one renewal shared by every call failing at
 * the same moment — then replays those calls.
 */
export class ApiClient {
  readonly baseUrl: string;
  private readonly store: ClientStore;
  private readonly fetchImpl: typeof fetch;
  private readonly timeoutMs: number;
  private readonly currentRoute: () => string;
  private readonly restartAtLogin: () => void;

  private renewing = false;
  private waiting: Array<(token: string) => void> = [];
  private renewedListeners = new Set<(token: string, user: unknown) => void>();
  private primed = new Map<
    string,
    { at: number; answer: Promise<ApiResponse<unknown>>; settled?: ApiResponse<unknown> }
  >();

  constructor(opts: ApiClientOptions) {
    this.baseUrl = opts.baseUrl.replace(/\/+$/, '');
    this.store = opts.store;
    this.fetchImpl = opts.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.timeoutMs = opts.timeoutMs ?? 30_000;
    this.currentRoute = opts.currentRoute ?? (() => window.location.pathname);
    this.restartAtLogin = opts.restartAtLogin ?? (() => window.location.assign('/login'));
  }

  /** Told after this client has renewed the token, so the session of this window can follow. */
  onTokenRenewed(listener: (token: string, user: unknown) => void): () => void {
    this.renewedListeners.add(listener);
    return () => this.renewedListeners.delete(listener);
  }

  /**
   * Starts a GET before the page that needs it has loaded: that page's first plain get of the
   * same path, within a few seconds, takes this answer instead of asking again.
   */
  prime(path: string): Promise<void> {
    const answer = this.get(path);
    const entry: { at: number; answer: Promise<ApiResponse<unknown>>; settled?: ApiResponse<unknown> } = {
      at: Date.now(),
      answer,
    };
    this.primed.set(path, entry);
    return answer.then(
      (response) => void (entry.settled = response),
      () => undefined,
    );
  }

  /**
   * The primed answer for `path` when it is already in (and still fresh), taken so a page can
   * show it in its first render; undefined otherwise (the page reads as usual).
   */
  takePrimed<T = unknown>(path: string): ApiResponse<T> | undefined {
    const primed = this.primed.get(path);
    if (!primed?.settled || Date.now() - primed.at >= PRIMED_ANSWER_MS) return undefined;
    this.primed.delete(path);
    return primed.settled as ApiResponse<T>;
  }

  get<T = unknown>(path: string, options: RequestOptions = {}) {
    const primed = this.primed.get(path);
    if (primed && Object.keys(options).length === 0) {
      this.primed.delete(path);
      if (Date.now() - primed.at < PRIMED_ANSWER_MS) return primed.answer as Promise<ApiResponse<T>>;
    }
    return this.request<T>('GET', path, undefined, options);
  }
  post<T = unknown>(path: string, body?: unknown, options: RequestOptions = {}) {
    return this.request<T>('POST', path, body, options);
  }
  put<T = unknown>(path: string, body?: unknown, options: RequestOptions = {}) {
    return this.request<T>('PUT', path, body, options);
  }
  patch<T = unknown>(path: string, body?: unknown, options: RequestOptions = {}) {
    return this.request<T>('PATCH', path, body, options);
  }
  delete<T = unknown>(path: string, options: RequestOptions = {}) {
    return this.request<T>('DELETE', path, undefined, options);
  }

  request<T = unknown>(method: string, path: string, body?: unknown, options: RequestOptions = {}) {
    return this.run<T>({ method, path, body, options, retried: false });
  }

  private async run<T>(call: Call): Promise<ApiResponse<T>> {
    try {
      return await this.send<T>(call);
    } catch (err) {
      return this.recover<T>(call, err);
    }
  }

  private url(path: string, query?: Record<string, QueryValue>): string {
    let url = this.baseUrl + (path.startsWith('/') ? path : `/${path}`);
    if (query) {
      const params = new URLSearchParams();
      for (const [k, v] of Object.entries(query)) if (v !== undefined && v !== null) params.append(k, String(v));
      const qs = params.toString();
      if (qs) url += (url.includes('?') ? '&' : '?') + qs;
    }
    return url;
  }

  private async send<T>(call: Call): Promise<ApiResponse<T>> {
    const { method, path, body, options } = call;
    const url = this.url(path, options.query);
    const request = { method, path, url };
    const headers = new Headers(options.headers);
    if (call.authorization) headers.set('Authorization', call.authorization);
    // Read at send time: a token renewed elsewhere (another window too) is used at once.
    const token = this.store.get('token');
    if (token) headers.set('Authorization', `Bearer ${token}`);

    let payload: BodyInit | undefined;
    if (body instanceof FormData || body instanceof Blob || body instanceof URLSearchParams) {
      payload = body;
    } else if (body !== undefined) {
      payload = JSON.stringify(body);
      if (!headers.has('Content-Type')) headers.set('Content-Type', 'application/json');
    }
    if (!headers.has('Accept') && (options.responseType ?? 'json') === 'json') headers.set('Accept', 'application/json');

    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, this.timeoutMs);
    const onCallerAbort = () => controller.abort();
    if (options.signal?.aborted) controller.abort();
    options.signal?.addEventListener('abort', onCallerAbort);

    try {
      let res: Response;
      try {
        res = await this.fetchImpl(url, { method, headers, body: payload, credentials: 'include', signal: controller.signal });
      } catch (err) {
        throw this.transportError(err, request, timedOut);
      }
      let data: unknown;
      try {
        data = await readBody(res, res.ok ? (options.responseType ?? 'json') : 'json');
      } catch (err) {
        throw this.transportError(err, request, timedOut);
      }
      if (!res.ok) {
        const text = data && typeof data === 'object' ? (data as ServiceErrorBody).error : undefined;
        throw new ApiError('http', text || `Request failed with status ${res.status}`, request, res.status, data);
      }
      return { status: res.status, data: data as T, headers: res.headers };
    } finally {
      clearTimeout(timer);
      options.signal?.removeEventListener('abort', onCallerAbort);
    }
  }

  private transportError(err: unknown, request: ApiError['request'], timedOut: boolean): ApiError {
    if (err instanceof ApiError) return err;
    if (timedOut) return new ApiError('timeout', 'The service did not answer in time', request);
    if (err instanceof DOMException && err.name === 'AbortError') return new ApiError('aborted', 'Request cancelled', request);
    return new ApiError('network', 'Could not reach the service. Check your connection.', request);
  }

  private qualifiesForRenewal(call: Call, err: unknown): boolean {
    if (!(err instanceof ApiError) || err.status !== 401 || call.retried) return false;
    // Nobody is signed in (perhaps signed out in another window): there is nothing to renew.
    if (!this.store.get('token')) return false;
    if (NO_RENEWAL_PATHS.some((p) => call.path.includes(p))) return false;
    const route = this.currentRoute();
    return !route.startsWith('/login') && !route.startsWith('/kiosk');
  }

  private async recover<T>(call: Call, err: unknown): Promise<ApiResponse<T>> {
    if (!this.qualifiesForRenewal(call, err)) throw err;
    const replay = (token: string): Call => ({ ...call, retried: true, authorization: `Bearer ${token}` });

    if (this.renewing) {
      return new Promise<ApiResponse<T>>((resolve, reject) => {
        this.waiting.push((token) => void this.run<T>(replay(token)).then(resolve, reject));
      });
    }

    this.renewing = true;
    let token: string;
    try {
      token = await this.renew();
    } catch {
      this.renewing = false;
      // The calls still waiting are dropped with the page: the full load below discards them.
      this.waiting = [];
      this.store.remove('token');
      this.store.remove('user');
      this.restartAtLogin();
      throw err;
    }
    this.renewing = false;
    const waiting = this.waiting;
    this.waiting = [];
    waiting.forEach((resume) => resume(token));
    return this.run<T>(replay(token));
  }

  /** The renewal call goes straight to the service: no bearer, no renewal of its own, no time-out. */
  private async renew(): Promise<string> {
    const res = await this.fetchImpl(`${this.baseUrl}/auth/refresh`, {
      method: 'POST',
      credentials: 'include',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: '{}',
    });
    if (!res.ok) throw new Error(`renewal refused (${res.status})`);
    const data = (await res.json()) as { token?: unknown; user?: unknown };
    if (typeof data.token !== 'string' || !data.token) throw new Error('renewal answered no token');
    // Signed out while the renewal ran: the token must not come back.
    if (!this.store.get('token')) throw new Error('signed out during the renewal');
    this.store.set('token', data.token);
    this.store.set('user', JSON.stringify(data.user ?? null));
    const token = data.token;
    this.renewedListeners.forEach((l) => l(token, data.user));
    return token;
  }
}

async function readBody(res: Response, type: NonNullable<RequestOptions['responseType']>): Promise<unknown> {
  if (type === 'blob') return res.blob();
  if (type === 'arrayBuffer') return res.arrayBuffer();
  const text = await res.text();
  return type === 'text' ? text : jsonOrText(text);
}

/** A reply body as JSON, or as its text when it is not JSON; null when empty. */
export function jsonOrText(text: string): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** The page's one client, created once per page load. */
export const api = new ApiClient({ baseUrl: apiBaseUrl, store: clientStore() });
