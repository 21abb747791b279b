import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { ApiClient } from '../core/apiClient';
import { memoryClientStore } from '../core/clientStore';
import { SessionProvider } from '../core/session';
import { SessionStore } from '../core/sessionStore';
import OnboardingPage from './OnboardingPage';

type Call = { method: string; path: string; body: Record<string, unknown> };

const owner = { id: 'u1', name: 'Kavya Joshi', email: 'kavya@joshicare.in', role: 'admin', onboardingComplete: false };
const savedDetails = { address: '12, Gangapur Road', pincode: '422013', consultationFee: 700 };

function openWizard(respond: (call: Call) => Response | undefined) {
  const calls: Call[] = [];
  const fetchImpl = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const call = { method: init?.method ?? 'GET', path: String(input).replace(/^.*?\/api/, ''), body: init?.body ? JSON.parse(String(init.body)) : {} };
    calls.push(call);
    return respond(call) ?? Response.json({ message: 'ok' });
  });
  vi.stubGlobal('fetch', fetchImpl);
  window.localStorage.setItem('user', JSON.stringify(owner));
  const store = memoryClientStore({ user: JSON.stringify(owner), token: 't' });
  const api = new ApiClient({ baseUrl: 'http://svc/api', store, fetch: fetchImpl as typeof fetch, currentRoute: () => '/onboarding' });
  const session = new SessionStore({ api, store, navigate: vi.fn() });
  render(
    <MemoryRouter initialEntries={['/onboarding']}>
      <SessionProvider store={session}>
        <Routes>
          <Route path="/onboarding" element={<OnboardingPage />} />
          <Route path="/login" element={<p>Sign-in page</p>} />
        </Routes>
      </SessionProvider>
    </MemoryRouter>,
  );
  return calls;
}

const status = (steps: Record<string, boolean>, teamMembers: unknown[] = []) =>
  Response.json({ steps, clinicDetails: savedDetails, teamMembers, loginUrl: 'http://svc/login' });

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe('onboarding wizard', () => {
  it('shows no step until its progress is read, so the saved details are never overwritten', async () => {
    let reads = 0;
    const calls = openWizard((c) => {
      if (c.path !== '/onboarding/status') return undefined;
      reads++;
      return reads === 1 ? Response.json({ error: 'Database busy' }, { status: 500 }) : status({ termsAccepted: true });
    });
    await screen.findByText('Failed to load your progress');
    expect(screen.queryByRole('button', { name: /Next|Accept/ })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByRole('heading', { name: 'Complete Your Clinic Profile' });
    expect(screen.getByLabelText('Clinic Address')).toHaveProperty('value', savedDetails.address);
    expect(screen.getByLabelText('Consultation Fee (₹)')).toHaveProperty('value', '700');
    expect(calls.filter((c) => c.method === 'PATCH')).toHaveLength(0);
  });

  it('invites a doctor with a clean e-mail and then offers the staff panel', async () => {
    const calls = openWizard((c) => (c.path === '/onboarding/status' ? status({ termsAccepted: true, clinicDetails: true }) : undefined));
    await screen.findByRole('heading', { name: 'Add Your Team' });
    expect(screen.getByLabelText("Doctor's Name")).toHaveProperty('value', 'Kavya');
    expect(screen.queryByLabelText('Staff Name')).toBeNull();

    fireEvent.change(screen.getByLabelText("Doctor's Name"), { target: { value: '  Dr. Rohan Kale ' } });
    fireEvent.change(screen.getByLabelText("Doctor's Email"), { target: { value: '  Rohan.Kale@Clinic.IN ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Doctor Account' }));

    await screen.findByLabelText('Staff Name');
    expect(calls.find((c) => c.path === '/auth/invite')?.body).toEqual({ name: 'Dr. Rohan Kale', email: 'rohan.kale@clinic.in', role: 'doctor' });
    expect(screen.queryByLabelText("Doctor's Name")).toBeNull();
    expect(screen.getByText('rohan.kale@clinic.in')).toBeTruthy();
    expect(screen.getByRole('button', { name: /^Continue$/ })).toBeTruthy();
  });

  it('shows the terms in a dialog at the privacy section where a new window cannot show an app page', async () => {
    openWizard((c) => (c.path === '/onboarding/status' ? status({}) : undefined));
    await screen.findByRole('heading', { name: 'Terms & Conditions' });
    const link = screen.getByRole('link', { name: 'Privacy Policy' });
    expect(link.getAttribute('href')).toBe('/terms#section-8');
    const scrolled: string[] = [];
    vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(function (this: HTMLElement) {
      // Nothing in a dialog scrolls before the dialog is open.
      scrolled.push(`${this.id} ${this.closest('dialog')?.open ? 'open' : 'closed'}`);
    });
    vi.stubGlobal('location', { ...window.location, protocol: 'halvora:' });

    fireEvent.click(link);
    const dialog = await screen.findByRole('dialog', { name: 'Terms of Service & Privacy Policy' });
    expect(dialog.querySelectorAll('section[id^="section-"]')).toHaveLength(15);
    await waitFor(() => expect(scrolled).toEqual(['section-8 open']));
  });
});

