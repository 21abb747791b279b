import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { ApiClient } from '../core/apiClient';
import { memoryClientStore } from '../core/clientStore';
import { forgetLocations } from '../core/locations';
import { SessionProvider } from '../core/session';
import { SessionStore } from '../core/sessionStore';
import RegisterPage from './RegisterPage';

type Call = { path: string; body: Record<string, unknown> };

const places: Record<string, unknown> = {
  '/locations/states': { states: ['Bihar', 'Maharashtra'], statesWithData: ['Maharashtra'] },
  '/locations/Maharashtra/districts': { districts: ['Nagpur', 'Pune'] },
  '/locations/Maharashtra/Pune/talukas': { talukas: ['Haveli', 'Maval'] },
};

function openPage(path: string, respond: (call: Call) => Response | undefined = () => undefined) {
  const calls: Call[] = [];
  const fetchImpl = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const call = { path: decodeURIComponent(String(input).replace(/^.*?\/api/, '')), body: init?.body ? JSON.parse(String(init.body)) : {} };
    calls.push(call);
    const answer = respond(call);
    if (answer) return answer;
    if (call.path in places) return Response.json(places[call.path]);
    if (call.path.startsWith('/referrals/validate/DEMO2026')) return Response.json({ valid: true, salesPersonName: 'Rahul Verma' });
    if (call.path.startsWith('/referrals/validate/')) return Response.json({ valid: false });
    return Response.json({ message: 'ok' });
  });
  vi.stubGlobal('fetch', fetchImpl);
  const store = memoryClientStore();
  const api = new ApiClient({ baseUrl: 'http://svc/api', store, fetch: fetchImpl as typeof fetch, currentRoute: () => '/register' });
  const session = new SessionStore({ api, store, navigate: vi.fn() });
  render(
    <MemoryRouter initialEntries={[path]}>
      <SessionProvider store={session}>
        <Routes>
          <Route path="/register" element={<RegisterPage />} />
          <Route path="/onboarding" element={<p>Onboarding wizard</p>} />
        </Routes>
      </SessionProvider>
    </MemoryRouter>,
  );
  return { calls, store };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const select = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label, { selector: 'select' }), { target: { value } });
const sent = (calls: Call[], path: string) => calls.filter((c) => c.path === path);

async function fillForm(phone = '9822012345') {
  type('Full Name', 'Dr. Kavya Joshi');
  type('Phone Number', phone);
  type('Email', 'kavya@joshicare.in');
  type('Password', 'Kavya@2027');
  type('Confirm Password', 'Kavya@2027');
  type('Clinic Name', 'Joshi Child Care');
  await screen.findByRole('option', { name: 'Maharashtra' });
  select('State', 'Maharashtra');
  await screen.findByRole('option', { name: 'Pune' });
  select('District', 'Pune');
}

beforeEach(() => forgetLocations());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('registration page', () => {
  it('refuses a phone starting with 5 before any call, and keeps only ten digits as typed', async () => {
    const { calls } = openPage('/register');
    await fillForm('58-2201 23456');
    expect(screen.getByLabelText('Phone Number')).toHaveValue('5822012345');
    fireEvent.submit(screen.getByRole('button', { name: 'Verify Email & Create Account' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Please enter a valid 10-digit Indian mobile number');
    expect(sent(calls, '/auth/register/send-otp')).toEqual([]);
  });

  it('lists districts and talukas of a state with data, asking once per state, and takes free text elsewhere', async () => {
    const { calls } = openPage('/register');
    await fillForm();
    await screen.findByRole('option', { name: 'Haveli' });
    expect(screen.getByLabelText('Taluka', { selector: 'select' })).toBeInTheDocument();

    select('State', 'Bihar');
    const district = screen.getByLabelText('District');
    expect(district.tagName).toBe('INPUT');
    expect(district).toHaveAttribute('placeholder', 'Enter district name');
    expect(screen.getByLabelText('Taluka')).toBeDisabled();
    fireEvent.change(district, { target: { value: 'Patna' } });
    expect(screen.getByLabelText('Taluka')).toHaveAttribute('placeholder', 'Enter taluka (optional)');

    select('State', 'Maharashtra');
    await screen.findByRole('option', { name: 'Pune' });
    expect(sent(calls, '/locations/Maharashtra/districts')).toHaveLength(1);
    expect(sent(calls, '/locations/Bihar/districts')).toEqual([]);
  });

  it('marks a typed code of two letters invalid without a call, and checks a longer one when the field is left', async () => {
    const { calls } = openPage('/register');
    select('How did you hear about us? (optional)', 'sales:');
    const code = screen.getByLabelText('Referral code');
    await waitFor(() => expect(code).toHaveFocus());
    fireEvent.change(code, { target: { value: 'ab' } });
    expect(code).toHaveValue('AB');
    fireEvent.blur(code);
    expect(screen.getByText(/Invalid referral code/)).toBeInTheDocument();
    expect(calls.filter((c) => c.path.startsWith('/referrals/'))).toEqual([]);

    fireEvent.change(code, { target: { value: 'demo-2026x' } });
    expect(screen.queryByText(/Invalid referral code/)).toBeNull();
    fireEvent.change(code, { target: { value: 'demo2026' } });
    fireEvent.blur(code);
    expect(await screen.findByText(/Referred by Rahul Verma/)).toBeInTheDocument();
    expect(calls.filter((c) => c.path.startsWith('/referrals/')).map((c) => c.path)).toEqual(['/referrals/validate/DEMO2026']);
  });

  it.each([
    ['a valid code in lower case shows who referred the clinic', '/register?ref=demo2026', 'Referred by Rahul Verma'],
    ['an invalid one falls back to the source list', '/register?ref=nosuch', null],
  ])('%s', async (_case, path, shown) => {
    openPage(path);
    if (shown) {
      await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent(shown));
    } else {
      const list = await screen.findByLabelText('How did you hear about us? (optional)', { selector: 'select' });
      expect(list).toHaveValue('');
    }
  });

  it('sends the code, verifies it, registers without the confirmation and lands on onboarding signed in', async () => {
    const user = { id: 'u1', name: 'Dr. Kavya Joshi', email: 'kavya@joshicare.in', role: 'admin', clinicId: 'c1', onboardingComplete: false };
    const { calls, store } = openPage('/register?ref=DEMO2026', (call) =>
      call.path === '/auth/register' ? Response.json({ token: 'tok', user }, { status: 201 }) : undefined,
    );
    await fillForm();
    await screen.findByText(/Referred by/);
    fireEvent.click(screen.getByRole('button', { name: 'Verify Email & Create Account' }));
    expect(await screen.findByRole('heading', { name: 'Verify Your Email' })).toBeInTheDocument();
    expect(screen.getByText('kavya@joshicare.in')).toBeInTheDocument();
    expect(screen.getByText(/Resend in \d+s/)).toBeInTheDocument();
    expect(sent(calls, '/auth/register/send-otp')[0].body).toEqual({ email: 'kavya@joshicare.in' });

    const boxes = within(screen.getByRole('group', { name: 'Verification code' })).getAllByRole('textbox');
    fireEvent.paste(boxes[0], { clipboardData: { getData: () => '48 2' } });
    expect(screen.getByRole('button', { name: 'Verify & Create Account' })).toBeDisabled();
    fireEvent.paste(boxes[0], { clipboardData: { getData: () => '482913' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Verify & Create Account' })));

    expect(await screen.findByText('Onboarding wizard')).toBeInTheDocument();
    expect(sent(calls, '/auth/register/verify-otp')[0].body).toEqual({ email: 'kavya@joshicare.in', otp: '482913' });
    expect(sent(calls, '/auth/register')[0].body).toEqual({
      name: 'Dr. Kavya Joshi',
      email: 'kavya@joshicare.in',
      phone: '9822012345',
      password: 'Kavya@2027',
      clinicName: 'Joshi Child Care',
      city: 'Pune',
      state: 'Maharashtra',
      district: 'Pune',
      referralCode: 'DEMO2026',
    });
    expect(store.get('token')).toBe('tok');
  });

  it('offers to sign in when the address already has an account', async () => {
    openPage('/register', (call) =>
      call.path === '/auth/register/send-otp' ? Response.json({ error: 'An account with this email already exists' }, { status: 409 }) : undefined,
    );
    await fillForm();
    fireEvent.click(screen.getByRole('button', { name: 'Verify Email & Create Account' }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('An account with this email already exists');
    expect(within(alert).getByRole('link', { name: 'Sign in instead?' })).toHaveAttribute('href', '/login');
  });

  it('shows a refused code, empties the boxes and keeps the step', async () => {
    openPage('/register', (call) =>
      call.path === '/auth/register/verify-otp' ? Response.json({ error: 'Invalid verification code' }, { status: 400 }) : undefined,
    );
    await fillForm();
    fireEvent.click(screen.getByRole('button', { name: 'Verify Email & Create Account' }));
    const group = await screen.findByRole('group', { name: 'Verification code' });
    fireEvent.paste(within(group).getAllByRole('textbox')[0], { clipboardData: { getData: () => '000000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verify & Create Account' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Invalid verification code');
    expect(within(group).getAllByRole('textbox').map((b) => (b as HTMLInputElement).value).join('')).toBe('');
    expect(screen.getByRole('heading', { name: 'Verify Your Email' })).toBeInTheDocument();
  });
});
