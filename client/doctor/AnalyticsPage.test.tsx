import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { fakeService } from '../frontdesk/testKit';
import DoctorAnalyticsPage from './AnalyticsPage';

vi.mock('../core/AnalyticsCharts', async (original) => ({ ...(await original<object>()), AnalyticsCharts: () => null }));

const summary = { totalPatients: 1234, totalRevenue: 125000, totalConsultations: 1200, averageFee: 520 };
const waits = { avgWaitMinutes: 12.5, avgServiceMinutes: 8, currentAvgWaitMinutes: 15 };

function practice(overrides: Record<string, () => { status?: number; body?: unknown }> = {}) {
  return fakeService({
    'GET /analytics/summary': () => ({ body: summary }),
    'GET /analytics/wait-time': () => ({ body: waits }),
    'GET /analytics/hourly': () => ({ body: [] }),
    'GET /analytics/peak-hours': () => ({ body: [] }),
    'GET /analytics/daily': () => ({ body: [] }),
    'GET /analytics/footfall': () => ({ body: [] }),
    'GET /analytics/monthly': () => ({ body: [] }),
    ...overrides,
  });
}

describe("the doctor's analytics page", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('asks 14 days of daily series for today and 7 days, 30 for 30 days, and shows rupees in Indian grouping', async () => {
    const service = practice();
    render(<DoctorAnalyticsPage />);
    expect(await screen.findByText('₹1,25,000')).toBeInTheDocument();
    expect(screen.getByText('1,234')).toBeInTheDocument();
    expect(screen.getByText('12.5 min')).toBeInTheDocument();
    expect(screen.getByText('~15 min')).toBeInTheDocument();
    const asked = () => ['/analytics/daily', '/analytics/footfall', '/analytics/summary'].map((p) => service.find('GET', p).at(-1)?.query.toString());
    expect(asked()).toEqual(['days=14', 'days=14', 'range=today']);
    for (const [label, expected] of [
      ['Last 30 Days', ['days=30', 'days=30', 'range=30days']],
      ['Last 7 Days', ['days=14', 'days=14', 'range=7days']],
    ] as const) {
      fireEvent.click(screen.getByRole('button', { name: label }));
      await waitFor(() => expect(asked()).toEqual(expected));
      expect(screen.getByRole('button', { name: label })).toHaveAttribute('aria-pressed', 'true');
    }
    expect(service.find('GET', '/analytics/hourly').every((c) => c.query.toString() === '')).toBe(true);
  });

  it('replaces the whole screen by the error when one series fails, and Retry loads the period again', async () => {
    let fail = true;
    const service = practice({ 'GET /analytics/monthly': () => (fail ? { status: 500, body: {} } : { body: [] }) });
    render(<DoctorAnalyticsPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Last 30 Days' }));
    expect(await screen.findByText('Failed to load analytics data')).toBeInTheDocument();
    expect(screen.queryByText('Total Patients')).not.toBeInTheDocument();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('₹1,25,000')).toBeInTheDocument();
    expect(service.find('GET', '/analytics/summary').at(-1)?.query.get('range')).toBe('30days');
  });
});
