import { Check, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../core/apiClient';
import { notices } from '../core/notices';
import { PageHeading, inputClass } from '../core/ui';
import { LEAVE_FILTERS, STATUS_TONES, TYPE_TONES, capitalised, emptyText, inFilter, leaveDates, type LeaveFilter, type LeaveRequest } from './leaveRequests';

const badge = (text: string, tone: string | undefined) => (
  <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${tone ?? 'bg-muted text-muted-foreground'}`}>{capitalised(text)}</span>
);

function RejectField({ busy, onConfirm, onCancel }: { busy: boolean; onConfirm: (reason: string) => void; onCancel: () => void }) {
  const [reason, setReason] = useState('');
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  return (
    <div className="mt-3 flex flex-wrap items-center gap-2">
      <input
        ref={field}
        aria-label="Reason for rejection"
        placeholder="Reason for rejection..."
        className={`${inputClass} h-9 min-w-48 flex-1`}
        value={reason}
        onChange={(e) => setReason(e.target.value)}
      />
      <button
        type="button"
        disabled={busy || !reason.trim()}
        onClick={() => onConfirm(reason.trim())}
        className="h-9 rounded-lg bg-red-600 px-3 text-sm font-semibold text-white disabled:cursor-not-allowed disabled:opacity-60"
      >
        Confirm
      </button>
      <button type="button" onClick={onCancel} className="h-9 rounded-lg border border-input bg-white px-3 text-sm font-medium text-foreground hover:bg-secondary">
        Cancel
      </button>
    </div>
  );
}

export default function LeavePage() {
  const [list, setList] = useState<LeaveRequest[]>([]);
  const [filter, setFilter] = useState<LeaveFilter>('all');
  const [busy, setBusy] = useState<string | null>(null);
  const [rejecting, setRejecting] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    api.get('/attendance/leave').then(
      ({ data }) => alive && setList(Array.isArray(data) ? (data as LeaveRequest[]) : []),
      () => {
        if (!alive) return;
        setList([]);
        notices.error('Failed to load leave requests');
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  const update = (id: string, change: Partial<LeaveRequest>) => setList((l) => l.map((r) => (r.id === id ? { ...r, ...change } : r)));

  const approve = async (id: string) => {
    setBusy(id);
    try {
      await api.post(`/attendance/leave/${encodeURIComponent(id)}/approve`);
      update(id, { status: 'approved' });
      notices.success('Leave approved');
    } catch (err) {
      notices.error(errorText(err, 'Failed to approve'));
    } finally {
      setBusy(null);
    }
  };

  const reject = async (id: string, reason: string) => {
    setBusy(id);
    try {
      await api.post(`/attendance/leave/${encodeURIComponent(id)}/reject`, { reason });
      update(id, { status: 'rejected', rejectionReason: reason });
      setRejecting(null);
      notices.success('Leave rejected');
    } catch (err) {
      notices.error(errorText(err, 'Failed to reject'));
    } finally {
      setBusy(null);
    }
  };

  const pending = list.filter((l) => l.status === 'pending').length;
  const shown = inFilter(list, filter);

  return (
    <section className="mx-auto max-w-4xl space-y-4">
      <div className="flex flex-wrap items-center gap-3">
        <PageHeading>Leave Requests</PageHeading>
        {pending > 0 && <span className="rounded-full bg-amber-100 px-2.5 py-0.5 text-xs font-semibold text-amber-800">{pending} pending</span>}
      </div>

      <div role="group" aria-label="Filter" className="flex flex-wrap gap-2">
        {LEAVE_FILTERS.map((f) => (
          <button
            key={f}
            type="button"
            aria-pressed={filter === f}
            onClick={() => setFilter(f)}
            className={`inline-flex h-9 items-center gap-1.5 rounded-lg border px-3 text-sm font-medium transition ${
              filter === f ? 'border-primary bg-primary text-primary-foreground' : 'border-input bg-white text-foreground hover:bg-secondary'
            }`}
          >
            {capitalised(f)}
            {f === 'pending' && pending > 0 && <span className="rounded-full bg-amber-100 px-1.5 text-xs font-semibold text-amber-800">{pending}</span>}
          </button>
        ))}
      </div>

      {shown.length === 0 ? (
        <p className="rounded-xl border bg-card p-10 text-center text-sm text-muted-foreground">{emptyText(filter)}</p>
      ) : (
        <ul className="space-y-3">
          {shown.map((l) => {
            const isPending = l.status === 'pending';
            const working = busy === l.id;
            return (
              <li key={l.id} className={`rounded-xl border bg-card p-4 shadow-sm ${isPending ? 'border-amber-300' : ''}`} aria-label={`Leave request of ${l.userName}`}>
                <div className="flex flex-wrap items-start justify-between gap-3">
                  <div className="min-w-0 space-y-1.5">
                    <div className="flex flex-wrap items-center gap-2">
                      <span className="font-semibold text-foreground">{l.userName}</span>
                      <span className="text-xs text-muted-foreground">{capitalised(l.userRole)}</span>
                      {badge(l.type, TYPE_TONES[l.type])}
                      {badge(l.status, STATUS_TONES[l.status])}
                    </div>
                    <p className="text-sm font-medium text-foreground">{leaveDates(l)}</p>
                    {l.reason && <p className="text-sm text-muted-foreground">{l.reason}</p>}
                    {l.status === 'rejected' && <p className="text-sm text-red-700"> Rejected: {l.rejectionReason}</p>}
                  </div>
                  {isPending && rejecting !== l.id && (
                    <div className="flex shrink-0 gap-2">
                      <button
                        type="button"
                        disabled={working}
                        onClick={() => void approve(l.id)}
                        className="inline-flex h-9 items-center gap-1 rounded-lg bg-emerald-600 px-3 text-sm font-semibold text-white hover:bg-emerald-700 disabled:cursor-not-allowed disabled:opacity-60"
                      >
                        <Check className="h-4 w-4" aria-hidden="true" /> Approve
                      </button>
                      <button
                        type="button"
                        disabled={working}
                        onClick={() => setRejecting(l.id)}
                        className="inline-flex h-9 items-center gap-1 rounded-lg border border-red-200 bg-white px-3 text-sm font-semibold text-red-700 hover:bg-red-50 disabled:cursor-not-allowed disabled:opacity-60"
                      >
                        <X className="h-4 w-4" aria-hidden="true" /> Reject
                      </button>
                    </div>
                  )}
                </div>
                {isPending && rejecting === l.id && <RejectField busy={working} onConfirm={(reason) => void reject(l.id, reason)} onCancel={() => setRejecting(null)} />}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
