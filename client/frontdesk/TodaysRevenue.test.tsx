import { render, screen } from '@testing-library/react';
import { TodaysRevenue } from './TodaysRevenue';
import { fakeService } from './testKit';

const summary = {
  totalCollected: 125000,
  totalPending: 300,
  countPaid: 2,
  countPending: 1,
  countWaived: 1,
  byMethod: { cash: 500, upi: 124500, card: 0, free_waived: 500 },
  payments: [
    { id: 'a', patientName: 'Asha Patil', paymentStatus: 'paid', paymentMethod: 'upi', paymentAmount: 124500, consultationFee: 500, paymentCollectedAt: '2026-12-15T05:00:00Z' },
    { id: 'b', patientName: null, paymentStatus: 'waived', paymentMethod: 'free_waived', paymentAmount: null, consultationFee: 500 },
    { id: 'c', patientName: 'Still Waiting', paymentStatus: 'pending', consultationFee: 300 },
  ],
};

describe("today's revenue", () => {
  afterEach(() => vi.unstubAllGlobals());

  it('shows the figures in en-IN grouping and lists only paid and waived entries', async () => {
    const service = fakeService({ 'GET /consultations/payments/summary': () => ({ body: summary }) });
    render(<TodaysRevenue refresh={0} />);
    expect(screen.getByText('Loading revenue...')).toBeInTheDocument();
    expect(await screen.findByLabelText('Total collected')).toHaveTextContent('₹1,25,000');
    expect(screen.getByText('+ Rs.300 pending')).toBeInTheDocument();
    expect(['2 paid', '1 pending', '1 waived'].map((t) => screen.getByText(t))).toHaveLength(3);
    expect(screen.getByRole('group', { name: 'UPI' })).toHaveTextContent('Rs.1,24,500');
    expect(screen.getByRole('group', { name: 'Waived' })).toHaveTextContent('Rs.500');
    const entries = screen.getByRole('list', { name: 'Payments today' });
    expect(entries.children).toHaveLength(2);
    expect(screen.getByText('Patient')).toBeInTheDocument();
    expect(screen.queryByText('Still Waiting')).not.toBeInTheDocument();
    const waived = screen.getAllByText('Rs.500').find((e) => e.closest('li'));
    expect(waived).toHaveClass('line-through');
    expect(service.find('GET', '/consultations/payments/summary')[0].query.get('date')).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });

  describe('on a computer set to UTC, for a clinic in Kolkata', () => {
    const zone = process.env.TZ;
    beforeEach(() => {
      process.env.TZ = 'UTC';
      vi.useFakeTimers({ toFake: ['Date'] });
    });
    afterEach(() => {
      vi.useRealTimers();
      process.env.TZ = zone;
    });

    it.each([
      ['2027-01-31T18:29:00Z', '2027-01-31'],
      ['2027-01-31T18:31:00Z', '2027-02-01'],
    ])('at %s asks for the clinic day %s', async (now, day) => {
      vi.setSystemTime(new Date(now));
      const service = fakeService({
        'GET /clinic/profile': () => ({ body: { timeZone: 'Asia/Kolkata', clinicDay: day, serverTime: now } }),
        'GET /consultations/payments/summary': () => ({ body: summary }),
      });
      render(<TodaysRevenue refresh={0} />);
      expect(await screen.findByLabelText('Total collected')).toBeInTheDocument();
      expect(service.find('GET', '/consultations/payments/summary').map((c) => c.query.get('date'))).toEqual([day]);
    });
  });
});
