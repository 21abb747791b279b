import { ArrowDown, ArrowUp, LoaderCircle, MessageCircle, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText } from '../core/apiClient';
import { checkoutScriptUrl } from '../core/config';
import { packPrice } from '../core/creditPacks';
import { Card, ErrorAlert, PageHeading, primaryButtonClass } from '../core/ui';

interface Balance {
  free: number;
  freeAllocated: number;
  paid: number;
  total: number;
  lowBalance: boolean;
  criticalBalance: boolean;
}
export interface Pack {
  id: string;
  name: string;
  description?: string | null;
  credits: number;
  price: number;
  sortOrder: number;
}
interface Transaction {
  id: string;
  txType: string;
  amount: number;
  createdAt: string;
  patientName?: string;
  packName?: string;
}
interface Order {
  orderId: string;
  amount: number;
  currency: string;
  razorpayKeyId: string;
  pack: { name: string; credits: number };
}
interface CheckoutResult {
  razorpay_order_id: string;
  razorpay_payment_id: string;
  razorpay_signature: string;
}
interface CheckoutInstance {
  open(): void;
  on(event: 'payment.failed', handler: (response: { error?: { description?: string } }) => void): void;
}
type CheckoutConstructor = new (options: Record<string, unknown>) => CheckoutInstance;
declare global {
  interface Window {
    Razorpay?: CheckoutConstructor;
  }
}

const grouped = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 2 });
const when = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit' });

const TX_LABELS: Record<string, { label: string; colour: string }> = {
  free_allocation: { label: 'Free Credits Allocated', colour: 'text-blue-700' },
  debit: { label: 'WhatsApp Sent', colour: 'text-red-600' },
  topup_purchase: { label: 'Credits Purchased', colour: 'text-emerald-700' },
  free_reset: { label: 'Monthly Reset', colour: 'text-blue-700' },
  admin_adjustment: { label: 'Manual Adjustment', colour: 'text-purple-700' },
};
export const txLabel = (txType: string) => TX_LABELS[txType] ?? { label: txType, colour: 'text-gray-600' };

let scriptLoad: Promise<boolean> | null = null;
/** Loads the checkout script once; a failed load may be tried again by the next purchase. */
export function loadCheckout(): Promise<boolean> {
  if (window.Razorpay) return Promise.resolve(true);
  scriptLoad ??= new Promise<boolean>((resolve) => {
    const script = document.createElement('script');
    script.src = checkoutScriptUrl;
    script.async = true;
    script.onload = () => resolve(!!window.Razorpay);
    script.onerror = () => {
      script.remove();
      resolve(false);
    };
    document.head.appendChild(script);
  }).then((ok) => {
    if (!ok) scriptLoad = null;
    return ok;
  });
  return scriptLoad;
}

function PriceTable({ pack }: { pack: Pack }) {
  const p = packPrice(pack.price, pack.credits);
  const row = (label: string, value: number, strong = false) => (
    <div className={`flex justify-between ${strong ? 'border-t pt-1 font-semibold text-foreground' : ''}`}>
      <dt>{label}</dt>
      <dd>₹{grouped.format(value)}</dd>
    </div>
  );
  return (
    <dl className="space-y-1 text-sm text-muted-foreground">
      {row('Base price', p.price)}
      {row('GST (18%)', p.gst)}
      {row('Platform fee (2%)', p.fee)}
      {row('Total', p.total, true)}
      <p className="text-xs">₹{p.perMessage}/message</p>
    </dl>
  );
}

/** The clinic's message credits: balance, packs to buy through the checkout, and the ledger. */
export default function WhatsappCreditsPage() {
  const [balance, setBalance] = useState<Balance | null>(null);
  const [packs, setPacks] = useState<Pack[]>([]);
  const [history, setHistory] = useState<Transaction[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadFailed, setLoadFailed] = useState(false);
  const [buying, setBuying] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const successTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const load = useCallback(
    () =>
      Promise.all([
        api.get<Balance>('/whatsapp-credits/balance'),
        api.get<Pack[]>('/whatsapp-credits/packs'),
        api.get<Transaction[]>('/whatsapp-credits/transactions', { query: { limit: 30 } }),
      ])
        .then(
          ([b, p, t]) => {
            setBalance(b.data);
            setPacks(Array.isArray(p.data) ? p.data : []);
            setHistory(Array.isArray(t.data) ? t.data : []);
            setLoadFailed(false);
          },
          () => {
            setBalance(null);
            setPacks([]);
            setHistory([]);
            setLoadFailed(true);
          },
        )
        .finally(() => setLoading(false)),
    [],
  );

  useEffect(() => {
    void load();
    void loadCheckout();
    return () => clearTimeout(successTimer.current);
  }, [load]);

  const buy = async (pack: Pack) => {
    if (buying) return;
    setError('');
    setBuying(pack.id);
    if (!(await loadCheckout())) {
      setError('Failed to load payment gateway. Check your internet connection.');
      setBuying(null);
      return;
    }
    let order: Order;
    try {
      order = (await api.post<Order>(`/whatsapp-credits/packs/${encodeURIComponent(pack.id)}/create-order`)).data;
    } catch (err) {
      setError(errorText(err, 'Failed to create order'));
      setBuying(null);
      return;
    }
    const Checkout = window.Razorpay!;
    const checkout = new Checkout({
      key: order.razorpayKeyId,
      amount: order.amount,
      currency: order.currency,
      order_id: order.orderId,
      name: 'Halvora',
      description: `WhatsApp Credits: ${order.pack.name} (${grouped.format(order.pack.credits)} credits)`,
      prefill: {},
      theme: { color: '#10b981' },
      method: { upi: true, card: true, netbanking: true, wallet: true },
      handler: (result: CheckoutResult) => {
        void (async () => {
          try {
            await api.post('/whatsapp-credits/verify-payment', {
              razorpayOrderId: result.razorpay_order_id,
              razorpayPaymentId: result.razorpay_payment_id,
              razorpaySignature: result.razorpay_signature,
            });
            setSuccess(`${grouped.format(order.pack.credits)} credits added successfully!`);
            clearTimeout(successTimer.current);
            successTimer.current = setTimeout(() => setSuccess(''), 5000);
            void load();
          } catch (err) {
            setError(errorText(err, 'Payment verification failed'));
          } finally {
            setBuying(null);
          }
        })();
      },
      modal: { ondismiss: () => setBuying(null) },
    });
    checkout.on('payment.failed', (response) => {
      setError(response?.error?.description || 'Payment failed. Please try again.');
      setBuying(null);
    });
    checkout.open();
  };

  if (loading) {
    return (
      <div className="flex justify-center py-16" aria-busy="true" aria-label="Loading">
        <LoaderCircle className="h-8 w-8 animate-spin text-primary" aria-hidden="true" />
      </div>
    );
  }

  const freeShare = balance && balance.freeAllocated > 0 ? Math.round((balance.free / balance.freeAllocated) * 100) : null;
  const totalTone = balance?.criticalBalance ? 'border-red-300 bg-red-50' : balance?.lowBalance ? 'border-amber-300 bg-amber-50' : 'bg-card';

  return (
    <section className="mx-auto max-w-6xl space-y-6">
      <div>
        <PageHeading>
          <span className="inline-flex items-center gap-2">
            <MessageCircle className="h-6 w-6 text-primary" aria-hidden="true" /> WhatsApp Credits
          </span>
        </PageHeading>
        <p className="text-sm text-muted-foreground">Manage your WhatsApp messaging credits. Free credits reset monthly; purchased credits never expire.</p>
      </div>
      {loadFailed && <ErrorAlert>Failed to load credit data</ErrorAlert>}
      {success && (
        <p role="status" className="rounded-lg border border-emerald-200 bg-emerald-50 px-3.5 py-3 text-sm text-emerald-800">
          {success}
        </p>
      )}
      {error && <ErrorAlert>{error}</ErrorAlert>}

      {balance && (
        <div className="grid gap-4 sm:grid-cols-3">
          <div className="rounded-xl border bg-card p-4 shadow-sm" role="group" aria-label="Free Credits (Monthly)">
            <p className="text-xs font-medium text-muted-foreground">Free Credits (Monthly)</p>
            <p className="mt-1 text-2xl font-bold">{grouped.format(balance.free)}</p>
            {freeShare !== null && (
              <>
                <div className="mt-2 h-2 rounded-full bg-muted" role="progressbar" aria-label="Free credits left" aria-valuenow={freeShare} aria-valuemin={0} aria-valuemax={100}>
                  <div className="h-2 rounded-full bg-blue-500" style={{ width: `${freeShare}%` }} />
                </div>
                <p className="mt-1 text-xs text-muted-foreground">
                  {balance.free} of {balance.freeAllocated} remaining
                </p>
              </>
            )}
          </div>
          <div className="rounded-xl border bg-card p-4 shadow-sm" role="group" aria-label="Paid Credits">
            <p className="text-xs font-medium text-muted-foreground">Paid Credits</p>
            <p className="mt-1 text-2xl font-bold">{grouped.format(balance.paid)}</p>
            <p className="mt-1 text-xs text-muted-foreground">Never expire</p>
          </div>
          <div className={`rounded-xl border p-4 shadow-sm ${totalTone}`} role="group" aria-label="Total Available">
            <p className="text-xs font-medium text-muted-foreground">Total Available</p>
            <p className="mt-1 text-2xl font-bold">{grouped.format(balance.total)}</p>
            {balance.criticalBalance ? (
              <p className="mt-1 text-xs font-medium text-red-700">Credits almost exhausted!</p>
            ) : balance.lowBalance ? (
              <p className="mt-1 text-xs font-medium text-amber-700">Low balance — consider recharging</p>
            ) : null}
          </div>
        </div>
      )}

      {!loadFailed && (
        <Card title="Buy Credits">
          <div className="grid gap-4 md:grid-cols-2 lg:grid-cols-3">
            {packs.map((pack) => (
              <article key={pack.id} aria-label={pack.name} className="relative flex flex-col gap-3 rounded-xl border p-4">
                {pack.sortOrder === 2 && <span className="absolute -top-2.5 right-3 rounded-full bg-emerald-600 px-2.5 py-0.5 text-xs font-bold text-white">BEST VALUE</span>}
                <div>
                  <h3 className="font-semibold text-foreground">{pack.name}</h3>
                  {pack.description && <p className="text-sm text-muted-foreground">{pack.description}</p>}
                </div>
                <p>
                  <span className="text-2xl font-bold text-foreground">{grouped.format(pack.credits)}</span> <span className="text-sm text-muted-foreground">credits</span>
                </p>
                <PriceTable pack={pack} />
                <button type="button" className={primaryButtonClass} disabled={buying !== null} onClick={() => void buy(pack)}>
                  {buying === pack.id ? (
                    <>
                      <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> Processing...
                    </>
                  ) : (
                    'Buy Now'
                  )}
                </button>
              </article>
            ))}
          </div>
          <p className="mt-4 text-xs text-muted-foreground">* All prices are exclusive of 18% GST and 2% platform fee. Purchased credits never expire.</p>
        </Card>
      )}

      <Card title="Transaction History">
        {history.length === 0 ? (
          <p className="text-sm text-muted-foreground">No transactions yet</p>
        ) : (
          <ul className="max-h-96 divide-y overflow-y-auto">
            {history.map((t) => {
              const { label, colour } = txLabel(t.txType);
              const Icon = t.amount < 0 ? ArrowDown : t.txType === 'free_allocation' || t.txType === 'free_reset' ? RefreshCw : ArrowUp;
              const iconColour = t.amount < 0 ? 'text-red-600' : Icon === RefreshCw ? 'text-blue-600' : 'text-emerald-600';
              return (
                <li key={t.id} className="flex items-center gap-3 py-2 text-sm">
                  <Icon className={`h-4 w-4 shrink-0 ${iconColour}`} aria-hidden="true" />
                  <div className="min-w-0 flex-1">
                    <p className={`font-medium ${colour}`}>{label}</p>
                    <p className="text-xs text-muted-foreground">
                      {[t.patientName && `Patient: ${t.patientName}`, t.packName && `Pack: ${t.packName}`].filter(Boolean).join(' · ')}
                    </p>
                  </div>
                  <div className="text-right">
                    <p className={`font-semibold ${t.amount < 0 ? 'text-red-600' : 'text-emerald-700'}`}>{t.amount < 0 ? String(t.amount) : `+${t.amount}`}</p>
                    <p className="text-xs text-muted-foreground">{when.format(new Date(t.createdAt))}</p>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </Card>
    </section>
  );
}
