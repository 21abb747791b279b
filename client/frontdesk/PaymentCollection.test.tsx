import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { notices } from '../core/notices';
import * as tone from '../core/tone';
import FrontDeskDashboardPage from './DashboardPage';
import { PaymentCollection } from './PaymentCollection';
import { clearEvents, pushEvent } from './fakeRealtime';
import { fakeService } from './testKit';

vi.mock('../core/RealtimeProvider', () => import('./fakeRealtime'));
// The chat has its own tests; here it would only add calls these pages do not make.
vi.mock('../core/ClinicChat', () => ({ ClinicChat: () => null }));

const pending = (id: string, extra: Record<string, unknown> = {}) => ({
  consultationId: id,
  tokenNumber: 4,
  patientName: `Patient ${id}`,
  doctorName: 'Dr. Rohan Mehta',
  isFollowUp: false,
  visitNumber: 1,
  consultationFee: 500,
  createdAt: '2026-12-15T09:30:00Z',
  ...extra,
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('payment collection', () => {
  beforeEach(() => clearEvents());
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('collects the fee set by the doctor, a waiver with the whole fee', async () => {
    const service = fakeService({
      'GET /consultations/payments/pending': () => ({ body: [pending('c1', { paymentNotes: 'Collect CBC sample' }), pending('c2', { doctorName: 'Priya Iyer', isFollowUp: true, visitNumber: 3 })] }),
      'POST /consultations/c1/collect-payment': () => ({ status: 409, body: { error: 'This payment has already been collected' } }),
      'POST /consultations/c2/collect-payment': () => ({ body: {} }),
    });
    const success = vi.spyOn(notices, 'success');
    const error = vi.spyOn(notices, 'error');
    const collected = vi.fn();
    render(<PaymentCollection onCollected={collected} />);
    expect(screen.getByText('Loading payments...')).toBeInTheDocument();
    expect(await screen.findByText('2 pending')).toBeInTheDocument();
    expect(screen.getByText('Collect CBC sample')).toBeInTheDocument();
    expect(screen.getByText('Dr. Priya Iyer')).toBeInTheDocument();
    expect(screen.getByText('Follow-up (Visit #3)')).toBeInTheDocument();

    const second = screen.getByLabelText('Payment for Patient c2');
    fireEvent.click(within(second).getByRole('radio', { name: 'Waive' }));
    fireEvent.click(within(second).getByRole('button', { name: /Collect/ }));
    await waitFor(() => expect(success).toHaveBeenCalledWith('Payment collected: Rs.500 via FREE_WAIVED'));
    expect(service.find('POST', '/consultations/c2/collect-payment')[0].json).toEqual({ method: 'free_waived', amount: 500 });
    expect(collected).toHaveBeenCalledWith('c2');
    expect(screen.queryByLabelText('Payment for Patient c2')).not.toBeInTheDocument();

    // A refusal keeps the item and the chosen method.
    const first = screen.getByLabelText('Payment for Patient c1');
    fireEvent.click(within(first).getByRole('radio', { name: 'UPI' }));
    fireEvent.click(within(first).getByRole('button', { name: /Collect/ }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('This payment has already been collected'));
    expect(within(first).getByRole('radio', { name: 'UPI' })).toHaveAttribute('aria-checked', 'true');
  });

  it('drops a poll answer older than a change, so a collected fee does not come back', async () => {
    const late = deferred<{ body: unknown }>();
    fakeService({ 'GET /consultations/payments/pending': () => late.promise });
    render(<PaymentCollection onCollected={() => undefined} />);
    pushEvent('paymentUpdated', { consultationId: 'c1' });
    late.resolve({ body: [pending('c1')] });
    expect(await screen.findByText('All payments collected')).toBeInTheDocument();
    expect(screen.queryByText('Patient c1')).not.toBeInTheDocument();
  });

  it('chimes for every request, lists a consultation once and counts it once', async () => {
    fakeService({
      'GET /queue': () => ({ body: [] }),
      'GET /consultations/payments/pending': () => ({ body: [] }),
      'GET /consultations/payments/summary': () => ({ status: 500 }),
    });
    const played = vi.spyOn(tone, 'playTone').mockImplementation(() => undefined);
    const info = vi.spyOn(notices, 'info');
    render(<FrontDeskDashboardPage announcer={{ isMuted: () => false, toggleMute: () => true }} />);
    expect(await screen.findByText('All payments collected')).toBeInTheDocument();
    const dueTile = screen.getByRole('group', { name: 'Payments Due' });
    expect(dueTile).toHaveTextContent('0');

    pushEvent('paymentRequested', pending('c9', { patientName: undefined }));
    pushEvent('paymentRequested', pending('c9', { patientName: undefined }));
    expect(played).toHaveBeenCalledTimes(2);
    expect(played).toHaveBeenCalledWith(660, 0.2);
    expect(info).toHaveBeenCalledWith('Payment due: Patient - Rs.500', { duration: 6000 });
    expect(screen.getAllByLabelText('Payment for Patient')).toHaveLength(1);
    expect(dueTile).toHaveTextContent('1');

    pushEvent('paymentUpdated', { consultationId: 'c9' });
    pushEvent('paymentUpdated', { consultationId: 'c8' });
    expect(dueTile).toHaveTextContent('0');
    // The revenue panel's first load failed: it is not shown.
    expect(screen.queryByText("Today's Revenue")).not.toBeInTheDocument();
  });
});
