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
    expect(service.calls.map((c) => c.query.get('month'))).toEqual(['2025-01', '2024-12']);
    expect(screen.getByRole('group', { name: 'Working Days' })).toHaveTextContent('0');
  });
});
