import { fireEvent, render, screen } from '@testing-library/react';
import { fakeService } from '../frontdesk/testKit';
import AttendancePage from './AttendancePage';

const row = { userId: 'u1', userName: 'Sunita Patil', userRole: 'staff', present: 20, leave: 1, absent: 1, halfDay: 0, lateCount: 2, totalHours: 7 };

describe('the attendance report page', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('steps back across a year end and reads a failed month as empty', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 0, 20));
    const service = fakeService({
      'GET /attendance/report': (call) => (call.query.get('month') === '2025-01' ? { body: [row] } : { status: 500 }),
    });
    render(<AttendancePage />);
    expect(await screen.findByText('Sunita Patil')).toBeInTheDocument();
    expect(screen.getByText('January 2025')).toBeInTheDocument();
    expect(screen.getByRole('group', { name: 'Working Days' })).toHaveTextContent('22');
    expect(screen.getByText('7.0h')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Previous month' }));
    expect(await screen.findByText('No attendance data for December 2024')).toBeInTheDocument();
    expect(service.find('GET', '/attendance/report').map((c) => c.query.get('month'))).toEqual(['2025-01', '2024-12']);
    expect(screen.getByRole('group', { name: 'Working Days' })).toHaveTextContent('0');
  });

  describe('on a computer set to UTC, for a clinic in Kolkata', () => {
    const zone = process.env.TZ;
    beforeEach(() => {
      process.env.TZ = 'UTC';
      vi.useFakeTimers({ toFake: ['Date'] });
    });
    afterEach(() => {
      process.env.TZ = zone;
    });

    it.each([
      ['2027-01-31T18:29:00Z', '2027-01-31', '2027-01', 'January 2027'],
      ['2027-01-31T18:31:00Z', '2027-02-01', '2027-02', 'February 2027'],
    ])('at %s asks for the clinic month of %s', async (now, day, month, label) => {
      vi.setSystemTime(new Date(now));
      const service = fakeService({
        'GET /clinic/profile': () => ({ body: { timeZone: 'Asia/Kolkata', clinicDay: day, serverTime: now } }),
        'GET /attendance/report': () => ({ body: [row] }),
      });
      render(<AttendancePage />);
      expect(await screen.findByText('Sunita Patil')).toBeInTheDocument();
      expect(screen.getByText(label)).toBeInTheDocument();
      expect(service.find('GET', '/attendance/report').map((c) => c.query.get('month'))).toEqual([month]);
    });
  });
});
