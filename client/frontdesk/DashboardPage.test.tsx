import { fireEvent, render, screen } from '@testing-library/react';
import { notices } from '../core/notices';
import type { QueueEntry } from '../records';
import FrontDeskDashboardPage from './DashboardPage';
import { clearEvents, pushEvent } from './fakeRealtime';
import { fakeService } from './testKit';

vi.mock('../core/RealtimeProvider', () => import('./fakeRealtime'));
// The chat has its own tests; here it would only add calls these pages do not make.
vi.mock('../core/ClinicChat', () => ({ ClinicChat: () => null }));

const entry = (token: number, status: string, patient: Record<string, unknown> = {}): QueueEntry => ({
  id: `q-${token}`,
  tokenNumber: token,
  status,
  createdAt: '2026-12-15T09:30:00Z',
  patient: { id: `p${token}`, name: `Patient ${token}`, age: 30 + token, gender: 'FEMALE', symptoms: '', ...patient },
});

function muteTarget(initial = false) {
  let muted = initial;
  return { isMuted: () => muted, toggleMute: () => (muted = !muted) };
}

describe('the staff dashboard', () => {
  beforeEach(() => clearEvents());
  afterEach(() => vi.unstubAllGlobals());

  it('shows the tiles, waiting list with estimates and completed list', async () => {
    const service = fakeService({
      'GET /queue': () => ({
        body: [entry(1, 'COMPLETED'), entry(2, 'CURRENT'), entry(3, 'WAITING', { symptoms: 'fever '.repeat(20) }), entry(4, 'WAITING'), entry(5, 'WAITING')],
      }),
      'GET /queue/estimated-wait': () => ({ body: { perPatient: [{ id: 'q-4', estimatedMinutes: 12 }] } }),
      'POST /clinic/heartbeat': () => ({ status: 204 }),
    });
    render(<FrontDeskDashboardPage announcer={muteTarget()} />);
    expect(screen.getByLabelText('Loading queue')).toBeInTheDocument();
    expect(await screen.findByText('#2 Patient 2')).toBeInTheDocument();
    expect(screen.getByText('Consulting now')).toBeInTheDocument();
    expect(screen.getByText('3 patients')).toBeInTheDocument();
    expect(screen.getByText('fever '.repeat(20).slice(0, 50))).toBeInTheDocument();
    expect(screen.getByText('35y, FEMALE')).toBeInTheDocument();
    expect(['~5m', '~12m', '~15m'].map((t) => screen.getByText(t))).toHaveLength(3);
    expect(screen.getByText('1 patient')).toBeInTheDocument();
    expect(service.find('POST', '/clinic/heartbeat')).toHaveLength(1);

    pushEvent('queueUpdated', []);
    expect(screen.getByText('Consulting')).toBeInTheDocument();
    expect(screen.getByText('No patients waiting')).toBeInTheDocument();
    expect(screen.queryByText('Completed')).not.toBeInTheDocument();
  });

  it('keeps a not-accepting banner from the events and toasts each change', async () => {
    fakeService({ 'GET /queue': () => ({ status: 500, body: { error: 'down' } }) });
    const warning = vi.spyOn(notices, 'warning');
    const success = vi.spyOn(notices, 'success');
    render(<FrontDeskDashboardPage announcer={muteTarget()} />);
    expect(await screen.findByText('No patients waiting')).toBeInTheDocument();
    expect(screen.queryByText(/Not accepting/)).not.toBeInTheDocument();
    pushEvent('registrationStatusChanged', { doctorId: 'd1', doctorName: 'Dr. Rao', closed: true });
    pushEvent('registrationStatusChanged', { doctorId: 'd2', doctorName: 'Dr. Iyer', closed: true });
    expect(screen.getByText('Not accepting: Dr. Rao, Dr. Iyer')).toBeInTheDocument();
    pushEvent('registrationStatusChanged', { doctorId: 'd1', doctorName: 'Dr. Rao', closed: false });
    expect(screen.getByText('Not accepting: Dr. Iyer')).toBeInTheDocument();
    expect(warning).toHaveBeenCalledWith('Dr. Rao is no longer accepting patients');
    expect(success).toHaveBeenCalledWith('Dr. Rao is now accepting patients');
  });

  it('the mute switch reads the stored state and toggles it', async () => {
    fakeService({ 'GET /queue': () => ({ body: [] }) });
    const info = vi.spyOn(notices, 'info');
    const success = vi.spyOn(notices, 'success');
    render(<FrontDeskDashboardPage announcer={muteTarget(true)} />);
    const button = screen.getByRole('button', { name: 'Announcements Muted' });
    fireEvent.click(button);
    expect(button).toHaveTextContent('Announcements On');
    expect(success).toHaveBeenCalledWith('Voice announcements enabled');
    fireEvent.click(button);
    expect(info).toHaveBeenCalledWith('Voice announcements muted on this device');
    await screen.findByText('No patients waiting');
  });
});
