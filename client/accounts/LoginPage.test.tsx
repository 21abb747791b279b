import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { ApiClient } from '../core/apiClient';
import { memoryClientStore } from '../core/clientStore';
import { SessionProvider } from '../core/session';
import { SessionStore } from '../core/sessionStore';
import ForgotPasswordPage from './ForgotPasswordPage';
import LoginPage from './LoginPage';

type Respond = (path: string, body: Record<string, unknown>) => Response | Promise<Response>;

function renderPage(page: React.ReactNode, respond: Respond, path = '/login') {
  const store = memoryClientStore();
  const fetchImpl = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) =>
    respond(String(input).replace(/^.*?\/api/, ''), init?.body ? JSON.parse(String(init.body)) : {}),
  );
  // The pages' own calls go through the page's client, which uses the global fetch.
  vi.stubGlobal('fetch', fetchImpl);
  const api = new ApiClient({ baseUrl: 'http://svc/api', store, fetch: fetchImpl as typeof fetch, currentRoute: () => '/login' });
  const navigate = vi.fn();
  const session = new SessionStore({ api, store, navigate });
  render(
    <MemoryRouter initialEntries={[path]}>
      <SessionProvider store={session}>{page}</SessionProvider>
    </MemoryRouter>,
  );
  session.setNavigator(navigate);
  return { fetchImpl, navigate };
}

const boxes = () => screen.getAllByRole('textbox', { name: /^Digit/ }) as HTMLInputElement[];
const codeOf = () => boxes().map((b) => b.value).join('');
const paste = (text: string) => fireEvent.paste(boxes()[0], { clipboardData: { getData: () => text } });

async function toCodeStep(respond: Respond) {
  const page = renderPage(<LoginPage />, (path, body) =>
    path === '/auth/login' ? Response.json({ requiresOtp: true, email: 'root@halvora.in', message: 'Code sent' }) : respond(path, body),
  );
  fireEvent.change(screen.getByLabelText('Email or Mobile Number'), { target: { value: '  root@halvora.in ' } });
  fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'Secret#1' } });
  fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
  await screen.findByText('Verify Your Identity');
  return page;
}

afterEach(() => vi.unstubAllGlobals());

describe('sign-in page', () => {
  it('shows the service error in a red box with the recovery link', async () => {
    renderPage(<LoginPage />, () => Response.json({ error: 'Invalid credentials' }, { status: 401 }));
    fireEvent.change(screen.getByLabelText('Email or Mobile Number'), { target: { value: 'a@b.in' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Invalid credentials');
    expect(screen.getByRole('link', { name: 'Forgot your password?' })).toHaveAttribute('href', '/forgot-password');
  });

  it('offers the numeric keyboard for a phone number and text for an e-mail', () => {
    renderPage(<LoginPage />, () => Response.json({}));
    const field = screen.getByLabelText('Email or Mobile Number');
    fireEvent.change(field, { target: { value: '98765 43210' } });
    expect(field).toHaveAttribute('inputmode', 'numeric');
    fireEvent.change(field, { target: { value: 'asha@clinic.in' } });
    expect(field).toHaveAttribute('inputmode', 'text');
  });

  it('shows the note after a forced sign-out', () => {
    renderPage(<LoginPage />, () => Response.json({}), '/login?reason=role-changed');
    expect(screen.getByText('Your account permissions were updated. Please log in again.')).toBeInTheDocument();
  });

  it('sends the trimmed identifier and moves to the code step with the masked e-mail', async () => {
    const { fetchImpl } = await toCodeStep(() => Response.json({}));
    expect(JSON.parse(String((fetchImpl.mock.calls[0] as unknown[] as [string, RequestInit])[1].body))).toEqual({
      identifier: 'root@halvora.in',
      password: 'Secret#1',
    });
    expect(screen.getByText('ro***@halvora.in')).toBeInTheDocument();
    expect(screen.getByText('10:00 remaining')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Resend in 60s' })).toBeDisabled();
  });

  it('fills all six boxes only from a paste of exactly six digits', async () => {
    await toCodeStep(() => Response.json({}));
    paste('123');
    expect(codeOf()).toBe('');
    paste('12-34-56');
    expect(codeOf()).toBe('123456');
    expect(document.activeElement).toBe(boxes()[5]);
  });

  it('asks for all six digits before calling the service', async () => {
    const respond = vi.fn(() => Response.json({}));
    await toCodeStep(respond);
    paste('12345');
    fireEvent.change(boxes()[0], { target: { value: '1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verify & Sign In' }));
    expect(await screen.findByText('Please enter the complete 6-digit code')).toBeInTheDocument();
    expect(respond).not.toHaveBeenCalled();
  });

  it('shows "Verifying..." while the code is checked and no success panel before it is', async () => {
    let answer!: (r: Response) => void;
    await toCodeStep((path) => (path === '/auth/verify-superadmin-otp' ? new Promise<Response>((r) => (answer = r)) : Response.json({})));
    paste('654321');
    fireEvent.click(screen.getByRole('button', { name: 'Verify & Sign In' }));
    expect(await screen.findByRole('button', { name: 'Verifying...' })).toBeDisabled();
    expect(screen.queryByText('Verified')).toBeNull();
    await act(async () => answer(Response.json({ error: 'Invalid or expired code' }, { status: 400 })));
    expect(await screen.findByText('Invalid or expired code')).toBeInTheDocument();
    expect(screen.queryByText('Verified')).toBeNull();
    expect(codeOf()).toBe('');
    expect(screen.getByText('Verify Your Identity')).toBeInTheDocument();
  });

  it('goes to the workspace after a correct code', async () => {
    const token = `h.${btoa(JSON.stringify({ exp: Math.floor(Date.now() / 1000) + 3600 }))}.s`;
    const { navigate } = await toCodeStep(() =>
      Response.json({ token, user: { id: 's', name: 'Root', email: 'root@halvora.in', role: 'superadmin' } }),
    );
    paste('654321');
    fireEvent.click(screen.getByRole('button', { name: 'Verify & Sign In' }));
    expect(await screen.findByText('Redirecting to dashboard...')).toBeInTheDocument();
    expect(navigate).toHaveBeenCalledWith('/superadmin/dashboard');
  });

  it('expires the code after ten minutes; resending restores 10:00', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const respond = vi.fn(() => Response.json({ ok: true }));
      await toCodeStep(respond);
      // Let the step's effects start their countdown before the clock is moved.
      await act(() => new Promise((r) => setTimeout(r, 50)));
      await act(async () => vi.advanceTimersByTime(530_000));
      expect(screen.getByText(/^1:1\d remaining$/)).not.toHaveClass('text-destructive');
      await act(async () => vi.advanceTimersByTime(20_000));
      expect(screen.getByText(/^0:5\d remaining$/)).toHaveClass('text-destructive');
      await act(async () => vi.advanceTimersByTime(60_000));
      expect(screen.getByText('Code expired')).toBeInTheDocument();
      expect(screen.getByRole('button', { name: 'Verify & Sign In' })).toBeDisabled();
      fireEvent.click(screen.getByRole('button', { name: 'Resend code' }));
      expect(await screen.findByText('10:00 remaining')).toBeInTheDocument();
      expect(screen.getByRole('button', { name: 'Resend in 60s' })).toBeDisabled();
    } finally {
      vi.useRealTimers();
    }
  });

  it('"Back" returns to the credentials with the password emptied', async () => {
    await toCodeStep(() => Response.json({}));
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByText('Welcome back')).toBeInTheDocument();
    expect(screen.getByLabelText('Password')).toHaveValue('');
  });
});

describe('recovery page', () => {
  it('fills the first boxes from a short paste and refuses a 7-character password', async () => {
    const respond = vi.fn<Respond>((path) =>
      path === '/auth/verify-otp' ? Response.json({ resetToken: 'rt-1' }) : Response.json({ ok: true }),
    );
    renderPage(<ForgotPasswordPage />, respond, '/forgot-password');
    fireEvent.change(screen.getByLabelText('Email address'), { target: { value: 'asha@clinic.in' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send Verification Code' }));
    expect(await screen.findByText('as***@clinic.in')).toBeInTheDocument();
    paste('1 2 3');
    expect(codeOf()).toBe('123');
    expect(document.activeElement).toBe(boxes()[3]);
    expect(screen.getByRole('button', { name: 'Verify Code' })).toBeDisabled();
    paste('123456');
    fireEvent.click(screen.getByRole('button', { name: 'Verify Code' }));
    await screen.findByText('Create New Password');

    fireEvent.change(screen.getByLabelText('New Password'), { target: { value: 'Abcde1!' } });
    fireEvent.change(screen.getByLabelText('Confirm Password'), { target: { value: 'Abcde1!' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset Password' }));
    expect(await screen.findByText('Password must be at least 8 characters')).toBeInTheDocument();
    expect(respond.mock.calls.map((c) => c[0])).toEqual(['/auth/forgot-password', '/auth/verify-otp']);
    expect(respond.mock.calls[1][1]).toEqual({ email: 'asha@clinic.in', otp: '123456' });
  });
});
