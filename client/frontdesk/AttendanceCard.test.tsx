import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { notices } from '../core/notices';
import { AttendanceCard } from './AttendanceCard';
import { fakeService } from './testKit';

describe('the attendance card', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('counts a failed load as not checked in, then checks in and out', async () => {
    fakeService({
      'GET /attendance/today': () => ({ status: 500 }),
      'POST /attendance/check-in': () => ({ body: { checkInTime: '2026-12-15T04:15:00Z', isLate: true } }),
      'POST /attendance/check-out': () => ({ body: { checkInTime: '2026-12-15T04:15:00Z', checkOutTime: '2026-12-15T12:30:00Z', isLate: true } }),
    });
    const success = vi.spyOn(notices, 'success');
    render(<AttendanceCard />);
    expect(await screen.findByText('Not checked in yet')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Check In' }));
    expect(screen.getByRole('button', { name: '...' })).toBeDisabled();
    expect(await screen.findByText('Late')).toBeInTheDocument();
    expect(success).toHaveBeenCalledWith('Checked in successfully');
    fireEvent.click(screen.getByRole('button', { name: 'Check Out' }));
    expect(await screen.findByText('Done for today')).toBeInTheDocument();
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });

  it('shows the service error of a refused check-in', async () => {
    fakeService({
      'GET /attendance/today': () => ({ body: {} }),
      'POST /attendance/check-in': () => ({ status: 409, body: { error: 'You have already checked in today' } }),
    });
    const error = vi.spyOn(notices, 'error');
    render(<AttendanceCard />);
    fireEvent.click(await screen.findByRole('button', { name: 'Check In' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('You have already checked in today'));
    expect(screen.getByText('Not checked in yet')).toBeInTheDocument();
  });
});
