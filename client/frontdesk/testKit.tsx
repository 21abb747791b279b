// A fake service and a signed-in session for the registration pages' tests.

import type { ReactElement } from 'react';
import { render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { api } from '../core/apiClient';
import { memoryClientStore } from '../core/clientStore';
import { SessionProvider } from '../core/session';
import { SessionStore } from '../core/sessionStore';

export const TOKEN = 'header.payload.signature';
export const USER = { id: 'u-staff', name: 'Meera Desk', email: 'desk@clinic.test', role: 'staff', clinicId: 'c-1', orgId: 'org-1' };

export interface SeenCall {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: Headers;
  json?: Record<string, unknown>;
  form?: FormData;
}

type Answer = { status?: number; body?: unknown } | Promise<{ status?: number; body?: unknown }>;
export type Routes = Record<string, (call: SeenCall) => Answer>;

/** Answers by "METHOD /path" (the path after /api, no query); anything else is a 404. */
export function fakeService(routes: Routes) {
  const calls: SeenCall[] = [];
  const fetchImpl = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url);
    const path = url.pathname.replace(/^\/api/, '');
    const call: SeenCall = { method: init.method ?? 'GET', path, query: url.searchParams, headers: new Headers(init.headers) };
    if (init.body instanceof FormData) call.form = init.body;
    else if (typeof init.body === 'string') call.json = JSON.parse(init.body) as Record<string, unknown>;
    calls.push(call);
    const route = routes[`${call.method} ${path}`];
    const answer = route ? await route(call) : { status: 404, body: { error: 'Not found' } };
    const status = answer.status ?? 200;
    return new Response(answer.body === undefined ? null : JSON.stringify(answer.body), {
      status,
      headers: { 'Content-Type': 'application/json' },
    });
  });
  vi.stubGlobal('fetch', fetchImpl);
  return {
    calls,
    fetch: fetchImpl,
    find: (method: string, path: string) => calls.filter((c) => c.method === method && c.path === path),
  };
}

/** The page inside a router and a signed-in session; `api` sends the same token. */
export function renderSignedIn(page: ReactElement, route: string) {
  window.localStorage.setItem('token', TOKEN);
  window.localStorage.setItem('user', JSON.stringify(USER));
  const session = new SessionStore({ api, store: memoryClientStore({ token: TOKEN, user: JSON.stringify(USER) }) });
  return render(
    <MemoryRouter initialEntries={[route]}>
      <SessionProvider store={session}>{page}</SessionProvider>
    </MemoryRouter>,
  );
}

export const patientRecord = {
  id: 'p-1',
  name: 'Ravi Kumar',
  age: 42,
  gender: 'MALE',
  phone: '9876543210',
  dob: '1983-05-01',
  height: 172,
  weight: 70.5,
  symptoms: '',
  createdAt: '2026-01-01T10:00:00Z',
};

export function visits(n: number) {
  return Array.from({ length: n }, (_, i) => ({
    id: `c-${i + 1}`,
    createdAt: `2026-0${(i % 9) + 1}-15T10:00:00Z`,
    doctorName: 'Asha Rao',
    diagnosis: `Diagnosis ${i + 1}`,
  }));
}
