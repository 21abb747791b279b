// The kiosk's own HTTP client. The kiosk is public: it never uses the workspace's
// session or its token renewal, only the kiosk token of this window.
import { ApiError, jsonOrText } from '../core/apiClient';
import { apiBaseUrl } from '../core/config';

/** Base of the kiosk's service calls (ends in "/api"). */
export function getKioskApiBase(): string {
  return apiBaseUrl;
}

/** The same base as an absolute address, for the event stream. */
export function getKioskAbsoluteBase(): string {
  return new URL(getKioskApiBase(), window.location.href).href.replace(/\/+$/, '');
}

/** Whether a failed kiosk call means the kiosk's token is no longer good for this organisation. */
export function endsKioskSession(err: unknown): boolean {
  if (!(err instanceof ApiError)) return false;
  if (err.status === 401) return true;
  return err.status === 403 && /not authorized for this organization/i.test(err.body?.error ?? '');
}

interface Call {
  method: 'GET' | 'POST';
  path: string;
  query?: Record<string, string>;
  body?: unknown;
  token?: string | null;
}

async function send<T>(call: Call, fetchImpl: typeof fetch): Promise<T> {
  const url = new URL(`${getKioskAbsoluteBase()}${call.path}`);
  for (const [k, v] of Object.entries(call.query ?? {})) url.searchParams.set(k, v);
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (call.token) headers.Authorization = `Bearer ${call.token}`;
  if (call.body !== undefined) headers['Content-Type'] = 'application/json';
  const request = { method: call.method, path: call.path, url: url.href };
  let res: Response;
  try {
    res = await fetchImpl(url.href, { method: call.method, headers, body: call.body === undefined ? undefined : JSON.stringify(call.body) });
  } catch (err) {
    throw new ApiError('network', err instanceof Error ? err.message : 'Network error', request);
  }
  const text = await res.text();
  const data = jsonOrText(text);
  if (!res.ok) throw new ApiError('http', `${call.method} ${call.path} failed (${res.status})`, request, res.status, data);
  return data as T;
}

export interface KioskClientOptions {
  token: string | null;
  /** QR mode: every call says so, and the service answers as it does to a patient's phone. */
  qr: boolean;
  /** Kiosk mode: a 401 or an unauthorized 403 signs the kiosk out. */
  onSignedOut?: () => void;
  fetchImpl?: typeof fetch;
}

export class KioskClient {
  constructor(private readonly options: KioskClientOptions) {}

  get<T>(path: string, query: Record<string, string> = {}): Promise<T> {
    return this.call<T>({ method: 'GET', path, query });
  }

  post<T>(path: string, body: unknown): Promise<T> {
    return this.call<T>({ method: 'POST', path, body });
  }

  private async call<T>(call: Call): Promise<T> {
    const { token, qr, onSignedOut, fetchImpl = globalThis.fetch.bind(globalThis) } = this.options;
    try {
      return await send<T>({ ...call, token, query: qr ? { ...call.query, ref: 'qr' } : call.query }, fetchImpl);
    } catch (err) {
      if (!qr && endsKioskSession(err)) onSignedOut?.();
      throw err;
    }
  }
}

/** The kiosk's calls that carry no token: the login (and the speech token). */
export function plainKioskPost<T>(path: string, body: unknown, fetchImpl: typeof fetch = globalThis.fetch.bind(globalThis)): Promise<T> {
  return send<T>({ method: 'POST', path, body }, fetchImpl);
}

export function plainKioskGet<T>(path: string, query: Record<string, string> = {}, fetchImpl: typeof fetch = globalThis.fetch.bind(globalThis)): Promise<T> {
  return send<T>({ method: 'GET', path, query }, fetchImpl);
}
