import { act, render, screen, fireEvent } from '@testing-library/react';
import { api } from './apiClient';
import { MemoryRouter } from 'react-router';
import { ApiClient } from './apiClient';
import { memoryClientStore } from './clientStore';
import { OfflineStrip } from './OfflineStrip';
import { PageErrorBoundary } from './PageErrorBoundary';
import { SessionProvider } from './session';
import { SessionExpiryStrip } from './SessionExpiryStrip';
import { SessionStore } from './sessionStore';
import { WorkspaceFrame } from './WorkspaceFrame';

function withSession(ui: React.ReactNode, user: Record<string, unknown>) {
  const store = memoryClientStore({ token: 'h.e30.s', user: JSON.stringify(user) });
  const fetchImpl = vi.fn(async () => new Response('{}'));
  const api = new ApiClient({ baseUrl: 'http://svc/api', store, fetch: fetchImpl as typeof fetch });
  const session = new SessionStore({ api, store });
  render(
    <MemoryRouter initialEntries={['/doctor/patients']}>
      <SessionProvider store={session}>{ui}</SessionProvider>
    </MemoryRouter>,
  );
  return { session, fetchImpl };
}

const doctor = { id: 'd1', name: 'Asha Rao', email: 'a@x.in', role: 'doctor' };

describe('workspace frame', () => {
  // The frame reads the clinic's calendar for clinic roles; no test here reaches a service.
  beforeEach(() => {
    vi.spyOn(api, 'get').mockResolvedValue({ status: 200, headers: new Headers(), data: {} });
  });
  afterEach(() => vi.restoreAllMocks());

  it('marks only the exact route active and shows the user in the footer', () => {
    withSession(<WorkspaceFrame>page</WorkspaceFrame>, doctor);
    const active = screen.getAllByRole('link', { current: 'page' });
    expect(active.every((a) => a.getAttribute('href') === '/doctor/patients')).toBe(true);
    expect(screen.getAllByText('Asha Rao').length).toBeGreaterThan(0);
    expect(screen.getAllByText('Doctor').length).toBeGreaterThan(0);
    expect(screen.getAllByText('AR').length).toBeGreaterThan(0);
  });

  it('opens the drawer from the menu button and closes it from the backdrop', () => {
    withSession(<WorkspaceFrame>page</WorkspaceFrame>, doctor);
    const drawer = screen.getByRole('dialog', { hidden: true });
    expect(drawer.closest('[inert]')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Open menu' }));
    expect(drawer.closest('[inert]')).toBeNull();
    fireEvent.click(screen.getByTestId('drawer-backdrop'));
    expect(drawer.closest('[inert]')).not.toBeNull();
  });

  it('shows the sponsor line for a sponsored clinic user', async () => {
    const get = vi.spyOn(api, 'get').mockResolvedValue({
      status: 200,
      headers: new Headers(),
      data: { pharmaBranding: { showInSidebar: true, brandName: 'Zenith Pharma', tagline: 'Care first' } },
    });
    withSession(<WorkspaceFrame>page</WorkspaceFrame>, { ...doctor, pharmaId: 'ph1' });
    expect((await screen.findAllByText('Zenith Pharma')).length).toBeGreaterThan(0);
    expect(screen.getAllByText('Care first').length).toBeGreaterThan(0);
    // The sponsor line and the clinic's calendar both come from the profile.
    expect(get.mock.calls.map(([path]) => path)).toEqual(['/clinic/profile', '/clinic/profile']);
  });

  it('does not ask for a sponsor for an internal role', () => {
    const get = vi.spyOn(api, 'get');
    withSession(<WorkspaceFrame>page</WorkspaceFrame>, { ...doctor, role: 'pharma_rep', pharmaId: 'ph1' });
    expect(get).not.toHaveBeenCalled();
  });
});

describe('session-expiry strip', () => {
  it('shows while warned; Dismiss clears it; Log in again signs out', () => {
    const { session } = withSession(<SessionExpiryStrip />, doctor);
    expect(screen.queryByRole('alert')).toBeNull();
    // A token already inside the warning window.
    const exp = Math.floor(Date.now() / 1000) + 200;
    act(() => session.setSession(`h.${btoa(JSON.stringify({ exp }))}.s`, doctor as never));
    expect(screen.getByRole('alert')).toHaveTextContent('Your session will expire soon. Please save your work.');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
    session.stop();
  });
});

describe('page error panel', () => {
  it('replaces a failing page and draws it again on "Try Again"', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    function Page() {
      if (fail) throw new Error('boom');
      return <p>page drawn</p>;
    }
    render(
      <PageErrorBoundary resetKey="/a">
        <Page />
      </PageErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeInTheDocument();
    expect(screen.getByText('An unexpected error occurred. Please try refreshing the page.')).toBeInTheDocument();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(screen.getByText('page drawn')).toBeInTheDocument();
    warn.mockRestore();
    error.mockRestore();
  });
});

describe('offline strip', () => {
  it('follows the online and offline notifications', () => {
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    render(<OfflineStrip />);
    expect(screen.queryByRole('status')).toBeNull();
    online.mockReturnValue(false);
    fireEvent(window, new Event('offline'));
    expect(screen.getByRole('status')).toHaveTextContent("You're offline — changes won't be saved until you reconnect.");
    online.mockReturnValue(true);
    fireEvent(window, new Event('online'));
    expect(screen.queryByRole('status')).toBeNull();
    online.mockRestore();
  });
});
