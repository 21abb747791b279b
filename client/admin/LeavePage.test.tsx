import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { notices } from '../core/notices';
import { fakeService } from '../frontdesk/testKit';
import LeavePage from './LeavePage';

const request = (id: string, status: string, extra: Record<string, unknown> = {}) => ({
  id,
  userName: `Person ${id}`,
  userRole: 'staff',
  type: 'casual',
  status,
  startDate: '2025-03-04',
  endDate: '2025-03-04',
  reason: 'Family function',
  ...extra,
});

describe('the leave requests page', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('approves in place, keeping both buttons disabled while it runs', async () => {
    let release!: () => void;
    fakeService({
      'GET /attendance/leave': () => ({ body: [request('a', 'pending'), request('b', 'rejected', { rejectionReason: 'Busy week' })] }),
      'POST /attendance/leave/a/approve': () => new Promise((r) => (release = () => r({ body: {} }))),
    });
    const success = vi.spyOn(notices, 'success');
    render(<LeavePage />);
    const card = await screen.findByLabelText('Leave request of Person a');
    expect(screen.getAllByText('1 pending').length).toBeGreaterThan(0);
    expect(screen.getByText('Rejected: Busy week')).toBeInTheDocument();
    fireEvent.click(within(card).getByRole('button', { name: 'Approve' }));
    await waitFor(() => expect(within(card).getByRole('button', { name: 'Approve' })).toBeDisabled());
    expect(within(card).getByRole('button', { name: 'Reject' })).toBeDisabled();
    release();
    await waitFor(() => expect(success).toHaveBeenCalledWith('Leave approved'));
    expect(within(card).getByText('Approved')).toBeInTheDocument();
    expect(within(card).queryByRole('button', { name: 'Approve' })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Pending' }));
    expect(screen.getByText('No pending leave requests found')).toBeInTheDocument();
  });

  it('rejects only with a reason, sent trimmed', async () => {
    const service = fakeService({
      'GET /attendance/leave': () => ({ body: [request('a', 'pending')] }),
      'POST /attendance/leave/a/reject': () => ({ status: 409, body: { error: 'This leave request has already been decided' } }),
    });
    const error = vi.spyOn(notices, 'error');
    render(<LeavePage />);
    const card = await screen.findByLabelText('Leave request of Person a');
    fireEvent.click(within(card).getByRole('button', { name: 'Reject' }));
    const field = within(card).getByPlaceholderText('Reason for rejection...');
    expect(field).toHaveFocus();
    fireEvent.change(field, { target: { value: '   ' } });
    expect(within(card).getByRole('button', { name: 'Confirm' })).toBeDisabled();
    fireEvent.change(field, { target: { value: '  Short-staffed ' } });
    fireEvent.click(within(card).getByRole('button', { name: 'Confirm' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('This leave request has already been decided'));
    expect(service.find('POST', '/attendance/leave/a/reject')[0].json).toEqual({ reason: 'Short-staffed' });
    expect(within(card).getByText('Pending')).toBeInTheDocument();
  });

  it('shows a failed load as an empty list with a notice', async () => {
    fakeService({ 'GET /attendance/leave': () => ({ status: 500 }) });
    const error = vi.spyOn(notices, 'error');
    render(<LeavePage />);
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to load leave requests'));
    expect(screen.getByText('No leave requests found')).toBeInTheDocument();
  });
});
