import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { api } from './apiClient';
import { ClinicChat } from './ClinicChat';
import { memoryClientStore } from './clientStore';
import { notices } from './notices';
import { SessionProvider } from './session';
import { SessionStore } from './sessionStore';
import * as tone from './tone';

type Handler = (...args: unknown[]) => void;
const handlers = new Map<string, Handler>();
vi.mock('./RealtimeProvider', () => ({
  useRealtime: () => ({ subscribe: () => () => undefined, isConnected: false }),
  useRealtimeEvent: (event: string, handler: Handler) => void handlers.set(event, handler),
}));

const USER = { id: 'doc', name: 'Rohan Mehta', email: 'd@x.in', role: 'doctor', clinicId: 'c1' };
const staffMessage = (id: string, sentAt = '2027-01-15T08:00:00.000Z') => ({
  id,
  senderId: 'staff1',
  senderName: 'Sunita Patil',
  senderRole: 'staff',
  message: `<i>${id}</i>`,
  sentAt,
  seenBy: ['staff1'],
});

function service(answers: { poll: unknown[]; send?: number }) {
  const calls: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const url = new URL(String(input));
      const key = `${init.method ?? 'GET'} ${url.pathname.replace(/^\/api/, '')}`;
      calls.push(`${key}${url.search}`);
      let body: unknown = { ok: true };
      let status = 200;
      if (key === 'GET /chat/messages') body = url.searchParams.has('since') ? answers.poll : [];
      if (key === 'GET /chat/unseen-count') body = { count: 0 };
      if (key === 'GET /clinic/presence') body = [];
      if (key === 'POST /chat/messages') status = answers.send ?? 201;
      return new Response(JSON.stringify(status >= 400 ? { error: 'down' } : body), { status, headers: { 'Content-Type': 'application/json' } });
    }),
  );
  return calls;
}

function renderChat() {
  const session = new SessionStore({ api, store: memoryClientStore({ token: 'a.b.c', user: JSON.stringify(USER) }) });
  return render(
    <MemoryRouter>
      <SessionProvider store={session}>
        <ClinicChat otherSide="staff" />
      </SessionProvider>
    </MemoryRouter>,
  );
}

describe('the clinic chat window', () => {
  beforeEach(() => {
    handlers.clear();
    vi.useFakeTimers({ shouldAdvanceTime: true });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('chimes once for a message that comes by event and again by poll, and counts it once', async () => {
    service({ poll: [staffMessage('m1')] });
    const played = vi.spyOn(tone, 'playTone').mockImplementation(() => undefined);
    renderChat();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    act(() => handlers.get('chatMessage')!(staffMessage('m1')));
    expect(played).toHaveBeenCalledTimes(2); // one chime: two tones
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_100);
    });
    expect(played).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('chat-unread')).toHaveTextContent('1');
  });

  it('three new messages in one poll raise the counter by one, a later event for one of them is silent; a failed send removes the local copy', async () => {
    const calls = service({ poll: [staffMessage('a'), staffMessage('b'), staffMessage('c')], send: 500 });
    const played = vi.spyOn(tone, 'playTone').mockImplementation(() => undefined);
    const error = vi.spyOn(notices, 'error');
    renderChat();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_100);
    });
    expect(played).toHaveBeenCalledTimes(2);
    // The same message by event after the poll: no second chime, no second count.
    act(() => handlers.get('chatMessage')!(staffMessage('b')));
    expect(played).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('chat-unread')).toHaveTextContent('1');
    expect(calls.some((c) => c.startsWith('GET /chat/messages?since='))).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Chat with Staff' }));
    // Text, never markup.
    expect(await screen.findByText('<i>a</i>')).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(calls.filter((c) => c.startsWith('POST /chat/seen'))).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Need assistance' }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(error).toHaveBeenCalledWith('Failed to send message');
    expect(screen.queryByText('Need assistance', { selector: 'p' })).not.toBeInTheDocument();
  });
});
