import { fireEvent, screen, within } from '@testing-library/react';
import { fakeService, renderSignedIn } from '../frontdesk/testKit';
import AdminDashboardPage from './DashboardPage';

vi.mock('../core/AnalyticsCharts', () => ({ WeeklyFootfallChart: () => null }));

const dashboard = {
  stats: { todayPatients: 12, yesterdayPatients: 15, inQueueCount: 1, todayRevenue: 125000, yesterdayRevenue: 125000, avgWaitMinutes: 14.5, todayConsultations: 0, yesterdayConsultations: 0 },
  liveQueue: [
    { tokenNumber: 3, patientName: 'Asha Patil', doctorName: 'Deri Der', status: 'CURRENT' },
    { tokenNumber: 7, patientName: 'Ravi Kumar', doctorName: null, status: 'WAITING' },
  ],
  doctorPerformance: [{ id: 'd1', name: 'Deri Der', patients: 9, revenue: 4500 }],
  recentPatients: [],
  weeklyTrend: [],
};

describe("the clinic's dashboard", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('lays out the tiles, the live queue and the doctors as the service answers them', async () => {
    fakeService({ 'GET /analytics/admin-dashboard': () => ({ body: dashboard }), 'GET /whatsapp-credits/balance': () => ({ body: { total: 200, free: 100, paid: 100, lowBalance: false, criticalBalance: false } }) });
    renderSignedIn(<AdminDashboardPage />, '/admin/dashboard');
    const patients = await screen.findByRole('group', { name: 'Patients Today' });
    expect(patients).toHaveTextContent('12');
    expect(patients).toHaveTextContent('3 vs yesterday');
    expect(patients.querySelector('[data-change="down"]')).toHaveClass('text-red-600');
    // Equal revenue and two zero days carry no marker.
    expect(screen.getByRole('group', { name: 'Revenue Today' })).toHaveTextContent('₹1,25,000');
    expect(screen.getByRole('group', { name: 'Revenue Today' })).not.toHaveTextContent('vs yesterday');
    expect(screen.getByRole('group', { name: 'Consultations' })).not.toHaveTextContent('vs yesterday');
    expect(screen.getByRole('group', { name: 'Avg Wait Time' })).toHaveTextContent('14.5 min');

    const rows = screen.getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell').map((c) => c.textContent));
    expect(rows).toEqual([
      ['T-003', 'Asha Patil', 'Dr. Deri Der', 'In Consult'],
      ['T-007', 'Ravi Kumar', '–', 'Waiting'],
    ]);
    expect(screen.getByText('1 waiting')).toBeInTheDocument();
    expect(screen.getByText('DD')).toBeInTheDocument();
    expect(screen.getByText('9 patients')).toBeInTheDocument();
    expect(screen.queryByText('Recent Consultations')).not.toBeInTheDocument();
  });

  it.each([
    { total: 1250, free: 100, paid: 1150, low: false, critical: false, text: 'WhatsApp Credits: 1,250 (100 free + 1,150 paid)', level: 'healthy', message: null, button: 'Manage' },
    { total: 40, free: 40, paid: 0, low: true, critical: false, text: 'WhatsApp Credits: 40 (40 free + 0 paid)', level: 'low', message: 'Low balance — consider buying a credit pack.', button: 'Buy Credits' },
    { total: 8, free: 0, paid: 8, low: true, critical: true, text: 'WhatsApp Credits: 8 (0 free + 8 paid)', level: 'critical', message: 'Credits almost exhausted! Buy more to continue WhatsApp delivery.', button: 'Buy Credits' },
  ])('the credit card when $level', async ({ total, free, paid, low, critical, text, level, message, button }) => {
    fakeService({
      'GET /analytics/admin-dashboard': () => ({ body: dashboard }),
      'GET /whatsapp-credits/balance': () => ({ body: { total, free, paid, lowBalance: low, criticalBalance: critical } }),
    });
    renderSignedIn(<AdminDashboardPage />, '/admin/dashboard');
    const card = await screen.findByRole('region', { name: 'WhatsApp credits' });
    expect(card).toHaveTextContent(text);
    expect(card).toHaveAttribute('data-level', level);
    expect(card).toHaveClass({ healthy: 'border-l-emerald-500', low: 'border-l-amber-500', critical: 'border-l-red-500' }[level]!);
    if (message) expect(card).toHaveTextContent(message);
    expect(within(card).getByRole('link', { name: button })).toHaveAttribute('href', '/admin/whatsapp-credits');
  });

  it('a failed balance hides only the credit card; a failed dashboard shows Retry, which reads again', async () => {
    let dashboardFails = false;
    const service = fakeService({
      'GET /analytics/admin-dashboard': () => (dashboardFails ? { status: 500, body: { error: 'down' } } : { body: dashboard }),
      'GET /whatsapp-credits/balance': () => ({ status: 500, body: { error: 'down' } }),
    });
    dashboardFails = true;
    renderSignedIn(<AdminDashboardPage />, '/admin/dashboard');
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to load dashboard data');
    dashboardFails = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByRole('group', { name: 'Patients Today' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'WhatsApp credits' })).not.toBeInTheDocument();
    expect(service.find('GET', '/whatsapp-credits/balance')).toHaveLength(2);
  });
});
