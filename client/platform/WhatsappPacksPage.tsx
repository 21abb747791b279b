import { LoaderCircle, MessageCircle, Plus } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { api, errorText } from '../core/apiClient';
import { packPrice } from '../core/creditPacks';
import { Card, ErrorAlert, Field, PageHeading, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';

export interface CreditPack {
  id: string;
  name: string;
  credits: number;
  price: number;
  description?: string | null;
  sortOrder: number;
  isActive: boolean;
}
export interface OrgUsage {
  orgId: string;
  orgName?: string;
  freeCredits: number;
  freeAllocated: number;
  paidCredits: number;
  total: number;
}

interface PackForm {
  name: string;
  credits: string;
  price: string;
  sortOrder: string;
  description: string;
}
const EMPTY_FORM: PackForm = { name: '', credits: '', price: '', sortOrder: '0', description: '' };

const grouped = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 2 });

/** What "Save Pack" sends: numbers as numbers, an empty sort order as 0, no empty description. */
export function packBody(form: PackForm, editingId: string | null) {
  const description = form.description.trim();
  return {
    ...(editingId ? { id: editingId } : {}),
    name: form.name.trim(),
    credits: Number.parseInt(form.credits, 10),
    price: Number.parseFloat(form.price),
    ...(description ? { description } : {}),
    sortOrder: form.sortOrder.trim() === '' ? 0 : Number.parseInt(form.sortOrder, 10),
  };
}

/** "3,000 credits · ₹1,499 + GST = ₹1,799· ₹0.50/msg" */
export function packSummary(pack: Pick<CreditPack, 'credits' | 'price'>): string {
  const p = packPrice(pack.price, pack.credits);
  return `${grouped.format(pack.credits)} credits · ₹${grouped.format(pack.price)} + GST = ₹${grouped.format(p.total)}· ₹${p.perMessage}/msg`;
}

/** The credit packs clinics can buy, and every organisation's credits. */
export default function WhatsappPacksPage() {
  const [packs, setPacks] = useState<CreditPack[]>([]);
  const [usage, setUsage] = useState<OrgUsage[]>([]);
  const [loading, setLoading] = useState(true);
  const [formOpen, setFormOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [form, setForm] = useState<PackForm>(EMPTY_FORM);
  const [saving, setSaving] = useState(false);
  const [success, setSuccess] = useState('');
  const [error, setError] = useState('');
  const successTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const reload = useCallback(
    () =>
      Promise.all([api.get<CreditPack[]>('/whatsapp-credits/admin/packs'), api.get<OrgUsage[]>('/whatsapp-credits/admin/usage')])
        .then(
          ([p, u]) => {
            setPacks(Array.isArray(p.data) ? p.data : []);
            setUsage(Array.isArray(u.data) ? u.data : []);
          },
          () => setError('Failed to load data'),
        )
        .finally(() => setLoading(false)),
    [],
  );

  useEffect(() => {
    void reload();
    return () => clearTimeout(successTimer.current);
  }, [reload]);

  const succeed = (text: string) => {
    setSuccess(text);
    clearTimeout(successTimer.current);
    successTimer.current = setTimeout(() => setSuccess(''), 3000);
  };
  const closeForm = () => {
    setFormOpen(false);
    setEditingId(null);
    setForm(EMPTY_FORM);
    setError('');
  };
  const edit = (pack: CreditPack) => {
    setEditingId(pack.id);
    setForm({ name: pack.name, credits: String(pack.credits), price: String(pack.price), sortOrder: String(pack.sortOrder), description: pack.description ?? '' });
    setError('');
    setFormOpen(true);
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!form.name.trim() || !form.credits.trim() || !form.price.trim()) {
      setError('Please fill all required fields');
      return;
    }
    setSaving(true);
    setError('');
    try {
      await api.post('/whatsapp-credits/admin/packs', packBody(form, editingId));
      succeed(editingId ? 'Pack updated' : 'Pack created');
      setFormOpen(false);
      setEditingId(null);
      setForm(EMPTY_FORM);
      await reload();
    } catch (err) {
      setError(errorText(err, 'Failed to save pack'));
    } finally {
      setSaving(false);
    }
  };

  const toggle = async (pack: CreditPack) => {
    try {
      await api.patch(`/whatsapp-credits/admin/packs/${encodeURIComponent(pack.id)}`, { isActive: !pack.isActive });
      succeed(`Pack ${pack.isActive ? 'disabled' : 'enabled'}`);
      await reload();
    } catch {
      setError('Failed to update pack');
    }
  };

  const set = (key: keyof PackForm) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));
  const funded = usage.filter((u) => u.total > 0).length;
  const inField = usage.reduce((sum, u) => sum + u.total, 0);

  if (loading) {
    return (
      <div className="flex justify-center py-16" aria-busy="true" aria-label="Loading">
        <LoaderCircle className="h-8 w-8 animate-spin text-primary" aria-hidden="true" />
      </div>
    );
  }

  return (
    <section className="mx-auto max-w-5xl space-y-6">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <PageHeading>WhatsApp Credit Packs</PageHeading>
          <p className="text-sm text-muted-foreground">Configure add-on credit packs and view org-level usage.</p>
        </div>
        {!formOpen && (
          <button type="button" className={primaryButtonClass} onClick={() => setFormOpen(true)}>
            <Plus className="h-4 w-4" aria-hidden="true" /> Add Pack
          </button>
        )}
      </div>
      {success && (
        <p role="status" className="rounded-lg border border-emerald-200 bg-emerald-50 px-3.5 py-3 text-sm text-emerald-800">
          {success}
        </p>
      )}
      {error && !formOpen && <ErrorAlert>{error}</ErrorAlert>}

      {formOpen && (
        <Card title={editingId ? 'Edit Pack' : 'Add Pack'}>
          <form className="grid gap-4 sm:grid-cols-2" onSubmit={(e) => void save(e)} noValidate>
            <Field id="pack-name" label="Name *">
              <input id="pack-name" className={inputClass} placeholder="e.g. Value Pack" value={form.name} onChange={set('name')} />
            </Field>
            <Field id="pack-credits" label="Credits *">
              <input id="pack-credits" className={inputClass} type="number" min={1} step={1} placeholder="3000" value={form.credits} onChange={set('credits')} />
            </Field>
            <Field id="pack-price" label="Price (excl GST) *">
              <div className="relative">
                <span className="absolute left-3.5 top-1/2 -translate-y-1/2 text-sm text-muted-foreground" aria-hidden="true">
                  ₹
                </span>
                <input id="pack-price" className={`${inputClass} pl-7`} type="number" min={1} step="0.01" placeholder="1499" value={form.price} onChange={set('price')} />
              </div>
            </Field>
            <Field id="pack-sort" label="Sort Order">
              <input id="pack-sort" className={inputClass} type="number" min={0} step={1} value={form.sortOrder} onChange={set('sortOrder')} />
            </Field>
            <div className="sm:col-span-2">
              <Field id="pack-description" label="Description">
                <input id="pack-description" className={inputClass} placeholder="Optional description" value={form.description} onChange={set('description')} />
              </Field>
            </div>
            {error && (
              <div className="sm:col-span-2">
                <ErrorAlert>{error}</ErrorAlert>
              </div>
            )}
            <div className="flex gap-2 sm:col-span-2">
              <button type="submit" className={primaryButtonClass} disabled={saving}>
                {saving ? (
                  <>
                    <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> Saving...
                  </>
                ) : (
                  'Save Pack'
                )}
              </button>
              <button type="button" className={secondaryButtonClass} onClick={closeForm}>
                Cancel
              </button>
            </div>
          </form>
        </Card>
      )}

      <Card title="Credit Packs" icon={<MessageCircle className="h-5 w-5 text-primary" aria-hidden="true" />}>
        {packs.length === 0 ? (
          <p className="text-sm text-muted-foreground">No packs configured</p>
        ) : (
          <ul className="divide-y">
            {packs.map((pack) => (
              <li key={pack.id} aria-label={pack.name} className="flex flex-wrap items-center justify-between gap-3 py-3">
                <div>
                  <p className="flex items-center gap-2 font-medium text-foreground">
                    {pack.name}
                    <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${pack.isActive ? 'bg-emerald-100 text-emerald-800' : 'bg-gray-100 text-gray-700'}`}>
                      {pack.isActive ? 'Active' : 'Disabled'}
                    </span>
                  </p>
                  <p className="text-sm text-muted-foreground">{packSummary(pack)}</p>
                </div>
                <div className="flex gap-2">
                  <button type="button" className={secondaryButtonClass} onClick={() => edit(pack)}>
                    Edit
                  </button>
                  <button type="button" className={`${secondaryButtonClass} ${pack.isActive ? 'text-red-600' : 'text-emerald-700'}`} onClick={() => void toggle(pack)}>
                    {pack.isActive ? 'Disable' : 'Enable'}
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
      </Card>

      <Card
        title="Org Credit Usage"
        aside={
          <span className="text-sm text-muted-foreground">
            {funded} orgs · {grouped.format(inField)} total credits in field
          </span>
        }
      >
        {usage.length === 0 ? (
          <p className="text-sm text-muted-foreground">No org usage data yet</p>
        ) : (
          <ul className="max-h-96 divide-y overflow-y-auto text-sm">
            {usage.map((u) => (
              <li key={u.orgId} className="flex flex-wrap items-center justify-between gap-3 py-2">
                <span className="font-medium text-foreground" title={u.orgName ? undefined : u.orgId}>
                  {u.orgName ?? `${u.orgId.slice(0, 8)}...`}
                </span>
                <span className="flex gap-4 text-muted-foreground">
                  <span>
                    Free: {u.freeCredits}/{u.freeAllocated}
                  </span>
                  <span>Paid: {u.paidCredits}</span>
                  <span className="font-bold text-foreground">Total: {u.total}</span>
                </span>
              </li>
            ))}
          </ul>
        )}
      </Card>
    </section>
  );
}
