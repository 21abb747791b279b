import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { ApiError, api } from '../../core/apiClient';
import { notices } from '../../core/notices';
import { DeliveryPanel } from './DeliveryPanel';

type Handler = (...args: unknown[]) => void;
const handlers = new Map<string, Handler>();
vi.mock('../../core/RealtimeProvider', () => ({
  useRealtimeEvent: (event: string, handler: Handler) => void handlers.set(event, handler),
}));

const ID = 'c1';
const patient = { name: 'Asha Patil', phone: '9876543210', email: 'asha@example.in' };
const refusal = (status: number, body: Record<string, unknown>) =>
  new ApiError('http', String(body.error ?? 'refused'), { method: 'POST', path: '', url: '' }, status, body);

interface Fake {
  status: Record<string, unknown>;
  retry?: () => unknown;
}

function setUp(fake: Fake) {
  const polls: number[] = [];
  const start = Date.now();
  vi.spyOn(api, 'get').mockImplementation(async (path: string) => {
    if (path.endsWith('/whatsapp-status')) {
      polls.push(Date.now() - start);
      return { data: fake.status } as never;
    }
    return { data: new Blob(['%PDF-1.5']) } as never;
  });
  vi.spyOn(api, 'post').mockImplementation(async (path: string) => {
    if (path.endsWith('/whatsapp-retry') && fake.retry) return fake.retry() as never;
    return { data: null } as never;
  });
  const success = vi.spyOn(notices, 'success');
  const error = vi.spyOn(notices, 'error');
  const info = vi.spyOn(notices, 'info');
  const view = render(
    <MemoryRouter>
      <DeliveryPanel consultationId={ID} patient={patient} />
    </MemoryRouter>,
  );
  const push = (event: string, payload: Record<string, unknown>) => act(() => handlers.get(event)?.({ consultationId: ID, ...payload }));
  const whatsapp = () => screen.getByTestId('whatsapp-box').dataset.status;
  return { polls, success, error, info, view, push, whatsapp };
}

// Timers moved inside act, so that renders and effects of poll answers are done on return.
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  handlers.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it('polls at 1.5 s and 3 s, then every 3 s, 5 s after more than 5 polls and 10 s after more than 10', async () => {
  const { polls } = setUp({ status: { status: 'pending' } });
  await wait(80_500);
  expect(polls).toEqual([1_500, 3_000, 6_000, 9_000, 12_000, 15_000, 20_000, 25_000, 30_000, 35_000, 40_000, 50_000, 60_000, 70_000, 80_000]);
});

describe('status updates', () => {
  it.each([
    { name: 'delivered, then a late sent', events: [{ status: 'delivered' }, { status: 'sent' }], shown: 'delivered', successes: 1, errors: [] },
    { name: 'read, then failed', events: [{ status: 'read' }, { status: 'failed', error: 'Number not on WhatsApp' }], shown: 'failed', successes: 1, errors: ['Number not on WhatsApp'] },
    { name: 'failed twice', events: [{ status: 'failed' }, { status: 'failed' }], shown: 'failed', successes: 0, errors: ['WhatsApp delivery failed'] },
    { name: 'another consultation', events: [{ status: 'read', consultationId: 'c2' }], shown: 'pending', successes: 0, errors: [] },
  ])('$name', async ({ events, shown, successes, errors }) => {
    const t = setUp({ status: {} });
    for (const e of events) t.push('whatsappStatus', e);
    expect(t.whatsapp()).toBe(shown);
    expect(t.success).toHaveBeenCalledTimes(successes);
    expect(t.error.mock.calls.map((c) => c[0])).toEqual(errors);
  });

  it('stops polling once settled', async () => {
    const t = setUp({ status: { status: 'pending' } });
    await wait(3_000);
    t.push('whatsappStatus', { status: 'sent' });
    await wait(60_000);
    expect(t.polls).toHaveLength(2);
  });
});

it('keeps polling for an e-mail result that comes after WhatsApp settled', async () => {
  const fake: Fake = { status: { status: 'read' } };
  const t = setUp(fake);
  await wait(3_100);
  expect(t.whatsapp()).toBe('read');
  await wait(30_000);
  const settled = t.polls.length;
  expect(settled).toBe(2);

  fireEvent.click(screen.getByRole('button', { name: /Send Prescription via Email/ }));
  await wait(0);
  expect(screen.getByText('Sending Email...')).toBeInTheDocument();
  // The "emailStatus" event is missed; a poll brings the result, and polling ends with it.
  fake.status = { status: 'read', emailStatus: 'sent', emailSentAt: '2027-01-15T09:05:00Z' };
  await wait(1_600);
  expect(t.polls.length).toBe(settled + 1);
  expect(screen.getByText('Sent via Email')).toBeInTheDocument();
  expect(screen.getByText(/^Sent at \d{2}:\d{2} (am|pm)$/)).toBeInTheDocument();
  await wait(30_000);
  expect(t.polls.length).toBe(settled + 1);
});

it('no credits: the retry refusal shows Skip without an error notice; after Skip nothing about WhatsApp changes', async () => {
  const t = setUp({ status: { status: 'failed', error: 'WhatsApp could not deliver the message' }, retry: () => Promise.reject(refusal(402, { error: 'No WhatsApp credits remaining' })) });
  await wait(3_100);
  expect(t.whatsapp()).toBe('failed');
  expect(t.error).toHaveBeenCalledTimes(1);
  expect(screen.getByRole('button', { name: 'Print for Patient' })).toBeInTheDocument();

  fireEvent.click(screen.getByRole('button', { name: /Retry WhatsApp/ }));
  await wait(0);
  expect(screen.getByText('No WhatsApp credits remaining')).toBeInTheDocument();
  expect(t.error).toHaveBeenCalledTimes(1);

  fireEvent.click(screen.getByRole('button', { name: 'Skip WhatsApp' }));
  expect(t.whatsapp()).toBe('skipped');
  const polled = t.polls.length;
  t.push('whatsappStatus', { status: 'failed', noCredits: true });
  await wait(60_000);
  expect(t.polls).toHaveLength(polled);
  expect(t.whatsapp()).toBe('skipped');
  expect(t.error).toHaveBeenCalledTimes(1);
});

it('prints in a new window after the load and 500 ms, or downloads the file when no window opens', async () => {
  const t = setUp({ status: { status: 'read' } });
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:pdf-1');
  const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  const print = vi.fn();
  const win = { closed: false, close: vi.fn(), print, location: { href: '' }, document: { readyState: 'loading' } };
  const open = vi.spyOn(window, 'open').mockReturnValue(win as unknown as Window);

  fireEvent.click(screen.getByRole('button', { name: 'Print' }));
  await wait(1_000);
  expect(win.location.href).toBe('blob:pdf-1');
  expect(print).not.toHaveBeenCalled();
  win.document.readyState = 'complete';
  await wait(100);
  await wait(499);
  expect(print).not.toHaveBeenCalled();
  await wait(1);
  expect(print).toHaveBeenCalledTimes(1);
  await wait(119_000);
  expect(revoke).toHaveBeenCalledWith('blob:pdf-1');

  open.mockReturnValue(null);
  const clicked: string[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push(this.download);
  });
  fireEvent.click(screen.getByRole('button', { name: 'Print' }));
  await wait(0);
  expect(clicked).toEqual([`prescription-${ID}.pdf`]);
  expect(t.info).toHaveBeenCalledWith('Pop-up blocked — PDF downloaded instead. Open and print manually.');
});
