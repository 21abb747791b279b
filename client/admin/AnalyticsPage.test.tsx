import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { fakeService } from '../frontdesk/testKit';
import AdminAnalyticsPage from './AnalyticsPage';

vi.mock('../core/AnalyticsCharts', async (original) => ({ ...(await original<object>()), AnalyticsCharts: () => null }));

const summaryOf = (totalRevenue: number) => ({ totalPatients: 3, totalRevenue, totalConsultations: 3, averageFee: 500 });
const waits = { avgWaitMinutes: 20, avgServiceMinutes: 9.5, currentAvgWaitMinutes: 0 };

describe("the clinic's analytics page", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("keeps the latest period's answer when an earlier one arrives late, and empties sections as the period changes", async () => {
    const held: ((v: { body: unknown }) => void)[] = [];
    fakeService({
      'GET /analytics/summary': (call) =>
        call.query.get('range') === 'today' ? new Promise((resolve) => held.push(resolve)) : { body: summaryOf(30000) },
      // The wait times of today arrive; those of the next period fail.
      'GET /analytics/wait-time': (call) => (call.query.get('range') === 'today' ? { body: waits } : { status: 500, body: {} }),
    });
    render(<AdminAnalyticsPage />);
    expect(await screen.findByText('9.5 min')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Last 7 Days' }));
    expect(await screen.findByText('₹30,000')).toBeInTheDocument();
    // Today's summary comes back only now, after the 7-day one.
    await waitFor(() => expect(held.length).toBeGreaterThan(0));
    held.forEach((release) => release({ body: summaryOf(1500) }));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByText('₹30,000')).toBeInTheDocument();
    expect(screen.queryByText('₹1,500')).not.toBeInTheDocument();
    // The failed 7-day wait times leave their section out rather than showing today's.
    expect(screen.queryByText('Avg Wait Time')).not.toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});
