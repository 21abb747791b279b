import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useParams } from 'react-router';
import { ApiClient } from '../core/apiClient';
import { memoryClientStore } from '../core/clientStore';
import { notices } from '../core/notices';
import { RealtimeHub } from '../core/realtimeHub';
import { RealtimeHubProvider } from '../core/RealtimeProvider';
import { SessionProvider } from '../core/session';
import { SessionStore } from '../core/sessionStore';
import type { Patient, QueueEntry } from '../records';
import DashboardPage from './DashboardPage';

// The first test also pays for loading the page's modules; a busy machine needs the room.
vi.setConfig({ testTimeout: 20_000 });

const entry = (id: string, token: number, status: string, name: string, extra: Partial<QueueEntry> = {}): QueueEntry => ({
  id,
  tokenNumber: token,
  status,
  patient: { id: `p-${id}`, name, age: 30 + token, gender: 'FEMALE', symptoms: 'Fever' },
  createdAt: '2026-12-15T04:30:00Z',
  ...extra,
});

type Handler = (body: Record<string, unknown>, url: URL) => Response | Promise<Response>;

/** A small stand-in for the service: routes by "METHOD /path", records every call. */
function fakeService(routes: Record<string, Handler>) {
  const calls: Array<{ key: string; body: Record<string, unknown>; url: URL }> = [];
  const fetchImpl = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    const key = `${init?.method ?? 'GET'} ${url.pathname.replace(/^\/api/, '')}`;
    const body = init?.body && typeof init.body === 'string' ? JSON.parse(init.body) : {};
    calls.push({ key, body, url });
    const handler = routes[key];
    if (handler) return handler(body, url);
    if (key === 'POST /clinic/heartbeat') return Response.json({ ok: true });
    if (key === 'GET /clinic/presence') return Response.json([]);
    if (key === 'GET /clinic/registration-status') return Response.json({ closed: false });
    return Response.json({ error: 'Not found' }, { status: 404 });
  });
  const count = (key: string) => calls.filter((c) => c.key === key).length;
  return { calls, fetchImpl, count };
}

function Echo({ label }: { label: string }) {
  const { patientId } = useParams();
  return <p>{`${label} ${patientId}`}</p>;
}

function renderDashboard(routes: Record<string, Handler>) {
  const service = fakeService(routes);
  vi.stubGlobal('fetch', service.fetchImpl);
  const store = memoryClientStore({ token: 'h.e30.s', user: JSON.stringify({ id: 'd1', name: 'Rohan Mehta', role: 'doctor', clinicId: 'c1' }) });
  const api = new ApiClient({ baseUrl: 'http://svc/api', store, fetch: service.fetchImpl as typeof fetch });
  const session = new SessionStore({ api, store });
  const handlers = new Map<string, (...args: unknown[]) => void>();
  const hub = new RealtimeHub({
    negotiate: async () => ({ url: 'http://svc/api/hub', accessToken: 't' }),
    connect: () => ({
      start: async () => {},
      stop: async () => {},
      on: (event, handler) => handlers.set(event, handler),
      off: (event) => handlers.delete(event),
      onclose: () => {},
    }),
  });
  render(
    <MemoryRouter initialEntries={['/doctor/dashboard']}>
      <SessionProvider store={session}>
        <RealtimeHubProvider hub={hub}>
          <Routes>
            <Route path="/doctor/dashboard" element={<DashboardPage />} />
            <Route path="/doctor/consultation/:patientId" element={<Echo label="Consultation of" />} />
            <Route path="/doctor/history/:patientId" element={<Echo label="History of" />} />
          </Routes>
        </RealtimeHubProvider>
      </SessionProvider>
    </MemoryRouter>,
  );
  const push = (event: string, ...args: unknown[]) => act(() => handlers.get(event)?.(...args));
  return { ...service, push };
}

const stat = (label: string) => screen.getByRole('group', { name: new RegExp(`^${label}: `) }).getAttribute('aria-label');
const callNext = () => screen.getByRole('button', { name: /^(Call Next Patient|Calling\.\.\.)$/ });

beforeEach(() => {
  // Only Date is faked, so real timers drive the page while the read gap can be stepped over.
  vi.useFakeTimers({ toFake: ['Date'], shouldAdvanceTime: true });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});
const skipReadGap = () => vi.setSystemTime(Date.now() + 600);

describe('doctor dashboard queue', () => {
  it('two waiting and none current: counts, "Next" on the first, Call Next enabled; calling makes the first current', async () => {
    let queue = [entry('q1', 1, 'WAITING', 'Asha Kulkarni'), entry('q2', 2, 'WAITING', 'Ravi Shah', { missedCount: 2, source: 'kiosk' })];
    const { count } = renderDashboard({
      'GET /queue': () => Response.json(queue),
      'POST /queue/next': () => {
        queue = [{ ...queue[0], status: 'CURRENT', calledAt: '2026-12-15T05:00:00Z' }, queue[1]];
        return Response.json({ ok: true });
      },
    });
    await screen.findByText('Waiting Patients (2)');
    expect(stat('Current')).toBe('Current: 0');
    expect(stat('Waiting')).toBe('Waiting: 2');
    expect(stat('Total Today')).toBe('Total Today: 2');
    const rows = screen.getAllByRole('listitem');
    expect(within(rows[0]).getByText('Next')).toBeInTheDocument();
    expect(within(rows[0]).getByText('T-001')).toBeInTheDocument();
    expect(within(rows[0]).getByText('31y · F')).toBeInTheDocument();
    expect(within(rows[1]).getByText('Missed ×2')).toBeInTheDocument();
    expect(within(rows[1]).getByText('Kiosk')).toBeInTheDocument();
    expect(callNext()).toBeEnabled();
    expect(document.querySelector('[data-tour="call-next-btn"]')).toBe(callNext());
    for (const anchor of ['walk-in-btn', 'patient-search', 'queue-stats'])
      expect(document.querySelector(`[data-tour="${anchor}"]`)).not.toBeNull();

    skipReadGap();
    fireEvent.click(callNext());
    await screen.findByText('Current Patient — Token #1');
    expect(count('POST /queue/next')).toBe(1);
    expect(count('GET /queue')).toBe(2);
    expect(stat('Current')).toBe('Current: 1');
    expect(screen.getByText('Waiting Patients (1)')).toBeInTheDocument();
  });

  it('with a current patient and nobody waiting, Call Next is disabled', async () => {
    renderDashboard({ 'GET /queue': () => Response.json([entry('q1', 7, 'CURRENT', 'Asha Kulkarni', { missedCount: 1 })]) });
    await screen.findByText('Current Patient — Token #7');
    expect(screen.getByText('Called 1× — didn\'t show')).toBeInTheDocument();
    expect(screen.getByText('No patients waiting')).toBeInTheDocument();
    expect(callNext()).toBeDisabled();
  });

  it('a "queueUpdated" right after a read causes no second read; a later one does', async () => {
    const { count, push } = renderDashboard({ 'GET /queue': () => Response.json([]) });
    await screen.findByText('No patients waiting');
    push('queueUpdated', []);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(count('GET /queue')).toBe(1);
    skipReadGap();
    push('queueUpdated', []);
    await waitFor(() => expect(count('GET /queue')).toBe(2));
  });

  it('a pushed queue shows at once, limited to this doctor and the unassigned entries', async () => {
    const { count, push } = renderDashboard({ 'GET /queue': () => Response.json([]) });
    await screen.findByText('No patients waiting');
    push('queueUpdated', [
      entry('q1', 1, 'WAITING', 'Asha Kulkarni', { doctorId: 'd1' }),
      entry('q2', 1, 'WAITING', 'Ravi Shah', { doctorId: 'd2' }),
      entry('q3', 1, 'WAITING', 'Meera Joshi'),
    ]);
    await screen.findByText('Waiting Patients (2)');
    expect(screen.getByText('Asha Kulkarni')).toBeInTheDocument();
    expect(screen.getByText('Meera Joshi')).toBeInTheDocument();
    expect(screen.queryByText('Ravi Shah')).toBeNull();
    expect(count('GET /queue')).toBe(1);
  });

  it('a pushed queue carries no complaints: known ones stay shown, a new entry\'s comes with the read that follows', async () => {
    const bare = (e: QueueEntry): QueueEntry => ({ ...e, patient: { ...e.patient!, symptoms: undefined } });
    const asha = entry('q1', 1, 'WAITING', 'Asha Kulkarni');
    const ravi = entry('q2', 2, 'WAITING', 'Ravi Shah', { patient: { id: 'p-q2', name: 'Ravi Shah', age: 32, gender: 'MALE', symptoms: 'Knee pain' } });
    let queue = [asha];
    const { count, push } = renderDashboard({ 'GET /queue': () => Response.json(queue) });
    await screen.findByText('Fever');
    queue = [asha, ravi];
    push('queueUpdated', [bare(asha), bare(ravi)]);
    expect(await screen.findByText('Ravi Shah')).toBeInTheDocument();
    expect(screen.getByText('Fever')).toBeInTheDocument();
    expect(count('GET /queue')).toBe(1);
    expect(await screen.findByText('Knee pain', undefined, { timeout: 3000 })).toBeInTheDocument();
    expect(count('GET /queue')).toBe(2);
  });

  it('a failed read keeps the last queue and still ends loading', async () => {
    let fail = true;
    const { count, push } = renderDashboard({
      'GET /queue': () => (fail ? Response.json({ error: 'down' }, { status: 500 }) : Response.json([entry('q1', 1, 'WAITING', 'Asha Kulkarni')])),
    });
    await screen.findByText('No patients waiting');
    fail = false;
    skipReadGap();
    push('queueUpdated', null);
    await screen.findByText('Asha Kulkarni');
    fail = true;
    skipReadGap();
    push('queueUpdated', null);
    await waitFor(() => expect(count('GET /queue')).toBe(3));
    expect(screen.getByText('Asha Kulkarni')).toBeInTheDocument();
  });

  it('Not Here sends the entry id; Remove asks first and a failed removal keeps the question', async () => {
    let removeFails = true;
    const { calls } = renderDashboard({
      'GET /queue': () => Response.json([entry('q1', 1, 'CURRENT', 'Asha Kulkarni'), entry('q2', 2, 'WAITING', 'Ravi Shah')]),
      'POST /queue/skip': () => Response.json({ ok: true }),
      'POST /queue/remove': () => (removeFails ? Response.json({ error: 'nope' }, { status: 500 }) : Response.json({ ok: true })),
    });
    await screen.findByText('Current Patient — Token #1');
    fireEvent.click(screen.getByRole('button', { name: 'Not Here' }));
    await waitFor(() => expect(calls.find((c) => c.key === 'POST /queue/skip')?.body).toEqual({ queueId: 'q1' }));

    fireEvent.click(screen.getByRole('button', { name: 'Remove from queue' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove?' }));
    await waitFor(() => expect(calls.filter((c) => c.key === 'POST /queue/remove')).toHaveLength(1));
    expect(screen.getByRole('button', { name: 'Remove?' })).toBeInTheDocument();
    removeFails = false;
    fireEvent.click(screen.getByRole('button', { name: 'Remove?' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Remove?' })).toBeNull());
    expect(calls.filter((c) => c.key === 'POST /queue/remove').map((c) => c.body)).toEqual([{ queueId: 'q2' }, { queueId: 'q2' }]);

    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Remove' })).toBeInTheDocument();
  });

  it('a completed patient without a consultation says so; one with a consultation opens its PDF', async () => {
    const error = vi.spyOn(notices, 'error');
    const opened = { location: { href: '' }, close: vi.fn() };
    vi.spyOn(window, 'open').mockReturnValue(opened as unknown as Window);
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:pdf-1');
    const { count } = renderDashboard({
      'GET /queue': () =>
        Response.json([
          entry('q1', 1, 'COMPLETED', 'Asha Kulkarni', { completedAt: '2026-12-15T05:05:00Z' }),
          entry('q2', 2, 'COMPLETED', 'Ravi Shah'),
        ]),
      'GET /consultations/p-q1': () => Response.json([{ id: 'c9', patientId: 'p-q1' }]),
      'GET /consultations/p-q2': () => Response.json([]),
      'GET /consultations/c9/pdf': () => new Response('%PDF-1.5', { headers: { 'Content-Type': 'application/pdf' } }),
    });
    await screen.findByText('Completed Patients (2)');
    fireEvent.click(screen.getByRole('button', { name: 'Completed: 2' }));
    const rows = await screen.findAllByRole('listitem');
    expect(within(rows[0]).getByText(/^Done at /)).toBeInTheDocument();
    expect(within(rows[1]).getByText(/^Registered at /)).toBeInTheDocument();

    fireEvent.click(within(rows[1]).getByRole('button', { name: 'Prescription' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('No consultation found for this patient'));
    expect(opened.close).toHaveBeenCalled();

    fireEvent.click(within(rows[0]).getByRole('button', { name: 'Prescription' }));
    await waitFor(() => expect(opened.location.href).toBe('blob:pdf-1'));
    // The latest consultation is kept: a second press asks only for the PDF.
    fireEvent.click(within(rows[0]).getByRole('button', { name: 'Prescription' }));
    await waitFor(() => expect(count('GET /consultations/c9/pdf')).toBe(2));
    expect(count('GET /consultations/p-q1')).toBe(1);
  });
});

describe('walk-in dialog', () => {
  const open = async (routes: Record<string, Handler>) => {
    const service = renderDashboard({ 'GET /queue': () => Response.json([]), ...routes });
    await screen.findByText('No patients waiting');
    fireEvent.click(screen.getByRole('button', { name: 'Walk-in Patient' }));
    return service;
  };
  const typePhone = (value: string) => fireEvent.change(screen.getByLabelText('Phone Number *'), { target: { value } });

  it('a returning patient found at the tenth digit is registered with the stored details', async () => {
    const returning: Partial<Patient> = { id: 'p7', name: 'Meera Joshi', age: 62, gender: 'FEMALE', phone: '9876543210' };
    const { calls } = await open({
      'GET /patients/lookup': () => Response.json({ found: true, patient: returning, consultations: [] }),
      'POST /queue/walk-in': () => Response.json({ id: 'p7' }),
    });
    typePhone('987654321');
    expect(calls.filter((c) => c.key === 'GET /patients/lookup')).toHaveLength(0);
    typePhone('98765-43210');
    await screen.findByText('Returning patient: Meera Joshi, 62y, FEMALE');
    expect(calls.find((c) => c.key === 'GET /patients/lookup')?.url.searchParams.get('phone')).toBe('9876543210');
    expect(screen.queryByLabelText('Name *')).toBeNull();
    fireEvent.change(screen.getByLabelText('Symptoms / Reason *'), { target: { value: '  Knee pain ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Register & Start Consultation' }));
    await screen.findByText('Consultation of p7');
    expect(calls.find((c) => c.key === 'POST /queue/walk-in')?.body).toEqual({
      name: 'Meera Joshi',
      age: 62,
      gender: 'FEMALE',
      phone: '9876543210',
      symptoms: 'Knee pain',
    });
  });

  it('a number beginning with 5 is refused; a service failure shows its error', async () => {
    const { count } = await open({
      'GET /patients/lookup': () => Response.json({ found: false }),
      'POST /queue/walk-in': () => Response.json({ error: 'Daily limit reached' }, { status: 400 }),
    });
    typePhone('5876543210');
    fireEvent.change(await screen.findByLabelText('Name *'), { target: { value: 'Ravi' } });
    fireEvent.change(screen.getByLabelText('Symptoms / Reason *'), { target: { value: 'Cough' } });
    fireEvent.click(screen.getByRole('button', { name: 'Register & Start Consultation' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Please enter a valid 10-digit mobile number');
    expect(count('POST /queue/walk-in')).toBe(0);

    typePhone('987654321');
    expect(screen.queryByLabelText('Name *')).toBeNull();
    typePhone('9876543210');
    fireEvent.change(await screen.findByLabelText('Name *'), { target: { value: 'Ravi' } });
    fireEvent.click(screen.getByRole('button', { name: 'Register & Start Consultation' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Daily limit reached');
  });
});

describe('header actions, presence and search', () => {
  it('the registration switch follows the answer and says so', async () => {
    const success = vi.spyOn(notices, 'success');
    const { calls } = renderDashboard({
      'GET /queue': () => Response.json([]),
      'POST /clinic/registration-status': (body) => Response.json({ closed: body.closed }),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Open for Patients' }));
    await screen.findByRole('button', { name: 'Registration Closed' });
    expect(calls.find((c) => c.key === 'POST /clinic/registration-status')?.body).toEqual({ closed: true });
    expect(success).toHaveBeenCalledWith("Registration closed — patients will see you're unavailable");
  });

  it('staff online can be messaged; the kiosk shows offline', async () => {
    const success = vi.spyOn(notices, 'success');
    const { calls } = renderDashboard({
      'GET /queue': () => Response.json([]),
      'GET /clinic/presence': () => Response.json([{ role: 'staff', name: 'Sunita Patil' }, { role: 'doctor', name: 'Rohan Mehta' }]),
      'POST /chat/messages': () => Response.json({ id: 'm1' }),
    });
    fireEvent.click(await screen.findByRole('button', { name: /Staff \(Sunita Patil\)/ }));
    expect(screen.getByText('Message Sunita Patil')).toBeInTheDocument();
    expect(screen.getByText('Kiosk').parentElement).toHaveTextContent('Offline');
    fireEvent.click(screen.getByRole('button', { name: 'Bring patient file' }));
    await waitFor(() => expect(success).toHaveBeenCalledWith('Message sent to staff'));
    expect(calls.find((c) => c.key === 'POST /chat/messages')?.body).toEqual({ message: 'Bring patient file' });
    expect(screen.queryByText('Message Sunita Patil')).toBeNull();
  });

  it('search waits for a pause, drops cleared text and lists the first five', async () => {
    const people = Array.from({ length: 7 }, (_, i) => ({ id: `p${i}`, name: `Patient ${i}`, phone: `98765000${i}0`, age: 20 + i, gender: 'MALE' }));
    const { count } = renderDashboard({ 'GET /queue': () => Response.json([]), 'GET /patients': () => Response.json(people) });
    await screen.findByText('No patients waiting');
    const box = screen.getByRole('searchbox');
    fireEvent.change(box, { target: { value: 'Pat' } });
    await act(() => new Promise((r) => setTimeout(r, 200)));
    fireEvent.change(box, { target: { value: '' } });
    await act(() => new Promise((r) => setTimeout(r, 500)));
    expect(count('GET /patients')).toBe(0);
    expect(screen.queryByText('Searching...')).toBeNull();

    fireEvent.change(box, { target: { value: 'Patient' } });
    const results = await screen.findByRole('list', { name: 'Search results' });
    expect(within(results).getAllByRole('listitem')).toHaveLength(5);
    expect(within(results).getByText('9876500000 · 20y · M')).toBeInTheDocument();
    fireEvent.click(within(results).getAllByRole('button', { name: 'Consult' })[1]);
    await screen.findByText('Consultation of p1');
  });
});
