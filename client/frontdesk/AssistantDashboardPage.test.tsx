import { render, screen } from '@testing-library/react';
import type { AnnounceRequest, QueueEntry } from '../records';
import AssistantDashboardPage from './AssistantDashboardPage';
import { pushEvent } from './fakeRealtime';
import { fakeService } from './testKit';

vi.mock('../core/RealtimeProvider', () => import('./fakeRealtime'));

const entry = (token: number, status: string): QueueEntry => ({
  id: `q-${token}`,
  tokenNumber: token,
  status,
  createdAt: '2026-12-15T09:00:00Z',
  patient: { id: `p${token}`, name: `Patient ${token}`, age: 40, gender: 'MALE' },
});

describe('the assistant dashboard', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('shows the queue and speaks only calls made while open, in the clinic language', async () => {
    fakeService({
      'GET /queue': () => ({ body: [entry(7, 'CURRENT'), entry(8, 'WAITING')] }),
      'GET /clinic/profile': () => ({ body: { announcementLanguage: 'te', voiceGender: '' } }),
    });
    const spoken: AnnounceRequest[] = [];
    render(<AssistantDashboardPage speaker={{ prepare: vi.fn(), announce: (r) => void spoken.push(r) }} />);
    expect(await screen.findAllByText('#7')).toHaveLength(2);
    expect(screen.getAllByText('40 yrs, MALE')).toHaveLength(2);
    expect(spoken).toHaveLength(0);

    pushEvent('queueUpdated', [entry(7, 'COMPLETED'), entry(8, 'CURRENT')]);
    expect(screen.getByText('No patients waiting')).toBeInTheDocument();
    expect(screen.getByText('COMPLETED')).toBeInTheDocument();
    expect(spoken).toEqual([
      { tokenNumber: 8, patientName: 'Patient 8', language: 'te', voiceGender: 'female', nextTokenNumber: null, nextPatientName: null },
    ]);
  });
});
