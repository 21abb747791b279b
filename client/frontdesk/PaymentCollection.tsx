import { Loader2, Wallet } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api, errorText } from '../core/apiClient';
import { notices } from '../core/notices';
import { useRealtimeEvent } from '../core/RealtimeProvider';
import { Card } from '../core/ui';
import { playTone } from '../core/tone';
import {
  PAYMENT_METHODS,
  PAYMENT_TOAST_MS,
  PAYMENT_TONE_HZ,
  PAYMENT_TONE_SECONDS,
  PENDING_POLL_MS,
  doctorLine,
  methodWord,
  payerName,
  paymentKey,
  rupees,
  withRequested,
  withoutPayment,
  type PaymentMethodId,
  type PendingPayment,
} from './payments';
import { QueueFreshness, clockTime } from './queueBoard';

function PendingItem({
  item,
  method,
  onMethod,
  busy,
  onCollect,
}: {
  item: PendingPayment;
  method: PaymentMethodId;
  onMethod: (m: PaymentMethodId) => void;
  busy: boolean;
  onCollect: () => void;
}) {
  const key = paymentKey(item);
  return (
    <li className="space-y-3 py-3" aria-label={`Payment for ${payerName(item.patientName)}`}>
      <div className="flex items-start gap-3">
        <span className="flex h-9 min-w-9 shrink-0 items-center justify-center rounded-full bg-primary/10 px-1.5 text-sm font-bold text-primary">#{item.tokenNumber ?? '–'}</span>
        <span className="min-w-0 flex-1">
          <span className="block truncate font-medium text-foreground">{payerName(item.patientName)}</span>
          <span className="block truncate text-xs text-muted-foreground">{doctorLine(item.doctorName)}</span>
          {item.isFollowUp && <span className="block text-xs font-medium text-teal">Follow-up (Visit #{item.visitNumber})</span>}
        </span>
        <span className="shrink-0 text-right">
          <span className="block font-semibold text-foreground">Rs. {rupees(item.consultationFee)}</span>
          {item.createdAt && <span className="block text-xs text-muted-foreground">{clockTime(item.createdAt)}</span>}
        </span>
      </div>
      {item.paymentNotes && <p className="rounded-lg border border-blue-200 bg-blue-50 px-3 py-2 text-sm text-blue-800">{item.paymentNotes}</p>}
      <div className="flex flex-wrap items-center gap-2">
        <div role="radiogroup" aria-label="Payment method" className="flex flex-wrap gap-1.5">
          {PAYMENT_METHODS.map((m) => (
            <button
              key={m.id}
              type="button"
              role="radio"
              aria-checked={method === m.id}
              onClick={() => onMethod(m.id)}
              className={`h-8 rounded-full border px-3 text-xs font-semibold transition ${
                method === m.id ? m.tone : 'border-input bg-white text-muted-foreground hover:bg-secondary'
              }`}
            >
              {m.chip}
            </button>
          ))}
        </div>
        <div className="ml-auto flex items-center gap-2">
          <label className="flex h-9 items-center gap-1 rounded-lg border border-input bg-muted px-2.5 text-sm" title="Fee set by doctor — cannot be modified">
            <span className="text-muted-foreground">Rs.</span>
            <input
              aria-label={`Amount for ${payerName(item.patientName)}`}
              className="w-16 bg-transparent font-semibold text-foreground outline-none"
              value={item.consultationFee}
              readOnly
              title="Fee set by doctor — cannot be modified"
            />
          </label>
          <button
            type="button"
            onClick={onCollect}
            disabled={busy}
            data-key={key}
            className="inline-flex h-9 items-center gap-1.5 rounded-lg bg-primary px-3.5 text-sm font-semibold text-primary-foreground shadow-sm transition hover:bg-primary/90 disabled:cursor-not-allowed disabled:opacity-60"
          >
            {busy ? <Loader2 className="h-4 w-4 animate-spin" aria-label="Collecting" /> : <Wallet className="h-4 w-4" aria-hidden="true" />} Collect
          </button>
        </div>
      </div>
    </li>
  );
}

/** The live list of fees to collect. `onCollected` runs after each collection made here. */
export function PaymentCollection({ onCollected }: { onCollected: (key: string) => void }) {
  const [list, setList] = useState<PendingPayment[]>([]);
  const [loading, setLoading] = useState(true);
  const [methods, setMethods] = useState<Record<string, PaymentMethodId>>({});
  const [collecting, setCollecting] = useState<string | null>(null);
  // Any change to the list (a request, a collection here or elsewhere) makes answers of polls
  // that started before it stale: such an answer would bring back a fee just collected.
  const [freshness] = useState(() => new QueueFreshness());

  useEffect(() => {
    let alive = true;
    const load = async () => {
      const stillNews = freshness.pollStarted();
      try {
        const { data } = await api.get<PendingPayment[]>('/consultations/payments/pending');
        if (alive && stillNews() && Array.isArray(data)) setList(data);
      } catch {
        // The list stays as it was; the next poll tries again.
      } finally {
        if (alive) setLoading(false);
      }
    };
    void load();
    const timer = setInterval(() => void load(), PENDING_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [freshness]);

  useRealtimeEvent('paymentRequested', (payload) => {
    const item = (payload ?? {}) as PendingPayment;
    freshness.pushed();
    setList((l) => withRequested(l, item));
    playTone(PAYMENT_TONE_HZ, PAYMENT_TONE_SECONDS);
    notices.info(`Payment due: ${payerName(item.patientName)} - Rs.${item.consultationFee}`, { duration: PAYMENT_TOAST_MS });
  });

  useRealtimeEvent('paymentUpdated', (payload) => {
    const key = (payload as { consultationId?: string } | null)?.consultationId;
    if (!key) return;
    freshness.pushed();
    setList((l) => withoutPayment(l, key));
  });

  const collect = async (item: PendingPayment) => {
    const key = paymentKey(item);
    const method = methods[key] ?? 'cash';
    setCollecting(key);
    try {
      // A waiver sends the whole fee too: the service records what was waived.
      await api.post(`/consultations/${encodeURIComponent(key)}/collect-payment`, { method, amount: item.consultationFee });
      freshness.pushed();
      setList((l) => withoutPayment(l, key));
      notices.success(`Payment collected: Rs.${item.consultationFee} via ${methodWord(method)}`);
      onCollected(key);
    } catch (err) {
      notices.error(errorText(err, 'Failed to collect payment'));
    } finally {
      setCollecting(null);
    }
  };

  return (
    <Card
      title="Payment Collection"
      icon={<Wallet className="h-5 w-5 text-primary" aria-hidden="true" />}
      aside={list.length > 0 && <span className="animate-pulse rounded-full bg-amber-100 px-2.5 py-0.5 text-xs font-semibold text-amber-800">{list.length} pending</span>}
    >
      {loading ? (
        <p className="py-6 text-center text-sm text-muted-foreground">Loading payments...</p>
      ) : list.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground">All payments collected</p>
      ) : (
        <ul className="divide-y">
          {list.map((item) => {
            const key = paymentKey(item);
            return (
              <PendingItem
                key={key}
                item={item}
                method={methods[key] ?? 'cash'}
                onMethod={(m) => setMethods((all) => ({ ...all, [key]: m }))}
                busy={collecting === key}
                onCollect={() => void collect(item)}
              />
            );
          })}
        </ul>
      )}
    </Card>
  );
}
