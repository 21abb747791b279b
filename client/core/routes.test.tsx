import { Suspense } from 'react';
import { render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { ApiClient } from './apiClient';
import { memoryClientStore } from './clientStore';
import { AppRoutes } from './routes';
import { SessionProvider } from './session';
import { SessionStore } from './sessionStore';

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderAt(path: string, role?: string, extra: Record<string, unknown> = {}) {
  const store = memoryClientStore(
    role ? { token: 'h.e30.s', user: JSON.stringify({ id: 'u1', name: 'Test User', email: 't@x.in', role, ...extra }) } : {},
  );
  const fetchImpl = vi.fn(async () => new Response('{}', { status: 200 }));
  const api = new ApiClient({ baseUrl: 'http://svc/api', store, fetch: fetchImpl as typeof fetch });
  const session = new SessionStore({ api, store });
  render(
    <MemoryRouter initialEntries={[path]}>
      <SessionProvider store={session}>
        <Suspense fallback={<p>Loading...</p>}>
          <AppRoutes />
        </Suspense>
        <Where />
      </SessionProvider>
    </MemoryRouter>,
  );
  return { fetchImpl };
}

const where = () => screen.getByTestId('where').textContent;

describe('route table and guards', () => {
  it.each([
    ['/', undefined, '/login'],
    ['/', 'doctor', '/doctor/dashboard'],
    ['/', 'staff', '/staff/dashboard'],
    ['/login', 'doctor', '/login'],
    ['/no/such/page', 'doctor', '/login'],
    ['/doctor', undefined, '/login'],
    ['/doctor', 'doctor', '/doctor/dashboard'],
    ['/marketing', 'marketing', '/marketing/referrals'],
    ['/admin/team', 'doctor', '/unauthorized'],
    ['/superadmin/dashboard', 'admin', '/unauthorized'],
    ['/pharma/team', 'pharma_rep', '/pharma/team'],
    ['/doctor/patients', 'superadmin', '/doctor/patients'],
    ['/doctor/dashboard', 'admin', '/doctor/dashboard'],
    ['/staff/register', 'admin', '/staff/register'],
    ['/assistant/register', 'admin', '/assistant/register'],
    ['/assistant/dashboard', 'doctor', '/unauthorized'],
    ['/kiosk/org-1', undefined, '/kiosk/org-1'],
  ])('%s as %s ends at %s', async (path, role, expected) => {
    renderAt(path, role);
    await waitFor(() => expect(where()).toBe(expected), { timeout: 5000 });
  });

  it.each([
    ['/doctor/dashboard', 'doctor'],
    ['/admin/team', 'admin'],
    ['/staff/register', 'staff'],
  ])('with a temporary password %s as %s leads to the password change', async (path, role) => {
    renderAt(path, role, { mustChangePassword: true });
    await waitFor(() => expect(where()).toBe('/change-password'), { timeout: 5000 });
  });

  it('shows the page and its frame for an admitted role', async () => {
    renderAt('/doctor/patients', 'superadmin');
    expect(await screen.findByRole('heading', { name: 'Patients' })).toBeInTheDocument();
    // Superadmin's own items, not the doctor's: the frame follows the user's role.
    expect(screen.getAllByRole('link', { name: 'Organizations' }).length).toBeGreaterThan(0);
  });

  it('a pharma rep sees four items starting with "My Doctors"', async () => {
    renderAt('/pharma/doctors', 'pharma_rep');
    await screen.findByRole('heading', { name: 'Doctors' });
    const panel = screen.getAllByRole('navigation', { name: 'Main' })[0];
    const labels = [...panel.querySelectorAll('a')].map((a) => a.textContent || a.getAttribute('aria-label'));
    expect(labels.slice(0, 4)).toEqual(['My Doctors', 'Visit Log', 'My Territory', 'Performance']);
  });
});
