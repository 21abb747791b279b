import { ChevronDown, ChevronUp, ClipboardList, X } from 'lucide-react';
import { useCallback, useEffect, useState, type FormEvent, type KeyboardEvent } from 'react';
import { api, errorText } from '../core/apiClient';
import { useSession } from '../core/session';
import { ErrorAlert, Field, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { countLabel, sampleQuantity, splitProducts, utcToday, visitDateText, type FieldVisit, type PharmaDoctor, type Sample } from './fieldWork';

interface Entry {
  doctorId: string;
  doctorName: string;
  orgId: string;
  visitDate: string;
  products: string;
  sampleName: string;
  sampleQty: string;
  samples: Sample[];
  notes: string;
  nextVisitDate: string;
}

function freshEntry(): Entry {
  return { doctorId: '', doctorName: '', orgId: '', visitDate: utcToday(), products: '', sampleName: '', sampleQty: '1', samples: [], notes: '', nextVisitDate: '' };
}

export default function VisitsPage() {
  const { user } = useSession();
  const isAdmin = user?.role === 'pharma_admin';
  const [visits, setVisits] = useState<FieldVisit[] | null>(null);
  const [doctors, setDoctors] = useState<PharmaDoctor[]>([]);
  const [open, setOpen] = useState(false);
  const [entry, setEntry] = useState<Entry>(freshEntry);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [expanded, setExpanded] = useState<string | null>(null);

  useEffect(() => {
    Promise.all([api.get<FieldVisit[]>('/pharma/visits'), api.get<PharmaDoctor[]>('/pharma/doctors')]).then(
      ([v, d]) => {
        setVisits(Array.isArray(v.data) ? v.data : []);
        setDoctors(Array.isArray(d.data) ? d.data : []);
      },
      () => setVisits([]),
    );
  }, []);

  const reloadVisits = useCallback(() => {
    api.get<FieldVisit[]>('/pharma/visits').then(
      (res) => setVisits(Array.isArray(res.data) ? res.data : []),
      () => undefined,
    );
  }, []);

  const addSample = () => {
    const name = entry.sampleName.trim();
    if (!name) return;
    setEntry({ ...entry, samples: [...entry.samples, { medicineName: name, quantity: sampleQuantity(entry.sampleQty) }], sampleName: '', sampleQty: '1' });
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError('');
    if (!entry.doctorId) return setError('Please select a doctor');
    setBusy(true);
    try {
      await api.post('/pharma/visits', {
        doctorId: entry.doctorId,
        doctorName: entry.doctorName,
        orgId: entry.orgId,
        visitDate: entry.visitDate,
        productsDiscussed: splitProducts(entry.products),
        samplesGiven: entry.samples,
        notes: entry.notes,
        ...(entry.nextVisitDate ? { nextVisitDate: entry.nextVisitDate } : {}),
      });
      setOpen(false);
      setEntry(freshEntry());
      reloadVisits();
    } catch (err) {
      setError(errorText(err, 'Failed to log visit'));
    } finally {
      setBusy(false);
    }
  };

  const today = utcToday();
  const choosable = doctors.filter((d) => d.id);

  return (
    <section className="mx-auto max-w-5xl space-y-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">Visit Log</h1>
        <button
          type="button"
          className={open ? secondaryButtonClass : primaryButtonClass}
          onClick={() => {
            setOpen(!open);
            setError('');
          }}
        >
          {open ? 'Cancel' : 'Log Visit'}
        </button>
      </div>

      {open && (
        <form className="space-y-4 rounded-xl border bg-card p-4 shadow-sm sm:p-6" aria-label="Log a visit" onSubmit={(e) => void submit(e)}>
          {error && <ErrorAlert>{error}</ErrorAlert>}
          <div className="grid gap-4 sm:grid-cols-2">
            <Field id="visit-doctor" label="Doctor *">
              <select
                id="visit-doctor"
                required
                className={inputClass}
                value={entry.doctorId}
                onChange={(e) => {
                  const d = choosable.find((x) => x.id === e.target.value);
                  setEntry({ ...entry, doctorId: d?.id ?? '', doctorName: d?.name ?? '', orgId: d?.orgId ?? '' });
                }}
              >
                <option value="">Select doctor...</option>
                {choosable.map((d) => (
                  <option key={d.id} value={d.id}>
                    {d.qualification ? `${d.name} (${d.qualification})` : d.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field id="visit-date" label="Visit Date *">
              <input id="visit-date" type="date" required max={today} className={inputClass} value={entry.visitDate} onChange={(e) => setEntry({ ...entry, visitDate: e.target.value })} />
            </Field>
          </div>
          <Field id="visit-products" label="Products Discussed" hint="Separate multiple products with commas">
            <input id="visit-products" className={inputClass} value={entry.products} onChange={(e) => setEntry({ ...entry, products: e.target.value })} />
          </Field>
          <fieldset className="space-y-2">
            <legend className="text-sm font-medium text-foreground">Samples Given</legend>
            <div className="flex gap-2">
              <input
                aria-label="Medicine name"
                placeholder="Medicine name"
                className={inputClass}
                value={entry.sampleName}
                onChange={(e) => setEntry({ ...entry, sampleName: e.target.value })}
                onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    addSample();
                  }
                }}
              />
              <input aria-label="Qty" placeholder="Qty" type="number" min={1} max={100} className={`${inputClass} w-24`} value={entry.sampleQty} onChange={(e) => setEntry({ ...entry, sampleQty: e.target.value })} />
              <button type="button" className={secondaryButtonClass} onClick={addSample}>
                Add
              </button>
            </div>
            {entry.samples.length > 0 && (
              <ul className="flex flex-wrap gap-2">
                {entry.samples.map((s, i) => (
                  <li key={`${i}-${s.medicineName}`} className="inline-flex items-center gap-1 rounded-full bg-emerald-50 px-2.5 py-1 text-xs font-medium text-emerald-800">
                    {`${s.medicineName} × ${s.quantity}`}
                    <button type="button" aria-label={`Remove ${s.medicineName}`} onClick={() => setEntry({ ...entry, samples: entry.samples.filter((_, k) => k !== i) })}>
                      <X className="h-3 w-3" aria-hidden="true" />
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </fieldset>
          <Field id="visit-notes" label="Visit Notes">
            <textarea
              id="visit-notes"
              rows={3}
              maxLength={2000}
              className="w-full rounded-lg border border-input bg-white p-3 text-sm outline-none focus:border-primary focus:ring-4 focus:ring-primary/15"
              placeholder="Doctor's feedback, concerns, follow-up topics..."
              value={entry.notes}
              onChange={(e) => setEntry({ ...entry, notes: e.target.value })}
            />
          </Field>
          <Field id="visit-next" label="Next Visit Date">
            <input id="visit-next" type="date" min={today} className={inputClass} value={entry.nextVisitDate} onChange={(e) => setEntry({ ...entry, nextVisitDate: e.target.value })} />
          </Field>
          <button type="submit" className={primaryButtonClass} disabled={busy}>
            {busy ? 'Saving...' : 'Save Visit'}
          </button>
        </form>
      )}

      {visits === null ? (
        <div className="space-y-3" aria-label="Loading visits">
          {[0, 1, 2].map((i) => (
            <div key={i} className="h-14 animate-pulse rounded-xl bg-muted" />
          ))}
        </div>
      ) : visits.length === 0 ? (
        <div className="rounded-xl border bg-card p-10 text-center shadow-sm">
          <ClipboardList className="mx-auto mb-2 h-8 w-8 text-muted-foreground" aria-hidden="true" />
          <p className="font-medium text-foreground">No visits logged yet</p>
          <p className="text-sm text-muted-foreground">Log your first doctor visit to start tracking engagement</p>
        </div>
      ) : (
        <ul className="space-y-3">
          {visits.map((v) => {
            const isOpen = expanded === v.id;
            return (
              <li key={v.id} className="rounded-xl border bg-card shadow-sm">
                <button type="button" aria-expanded={isOpen} className="flex w-full items-center justify-between gap-3 p-4 text-left" onClick={() => setExpanded(isOpen ? null : v.id)}>
                  <span>
                    <span className="block font-medium text-foreground">{v.doctorName}</span>
                    <span className="block text-xs text-muted-foreground">{`${visitDateText(v.visitDate)}${isAdmin ? ` · ${v.repName}` : ''}`}</span>
                  </span>
                  <span className="flex items-center gap-2">
                    {v.productsDiscussed.length > 0 && <span className="hidden rounded-full bg-blue-50 px-2 py-0.5 text-xs text-blue-800 sm:inline">{countLabel(v.productsDiscussed.length, 'product')}</span>}
                    {v.samplesGiven.length > 0 && <span className="hidden rounded-full bg-emerald-50 px-2 py-0.5 text-xs text-emerald-800 sm:inline">{countLabel(v.samplesGiven.length, 'sample')}</span>}
                    {isOpen ? <ChevronUp className="h-4 w-4" aria-hidden="true" /> : <ChevronDown className="h-4 w-4" aria-hidden="true" />}
                  </span>
                </button>
                {isOpen && (
                  <div className="space-y-3 border-t p-4 text-sm">
                    {v.productsDiscussed.length > 0 && (
                      <div>
                        <p className="text-xs font-semibold uppercase text-muted-foreground">Products Discussed</p>
                        <div className="mt-1 flex flex-wrap gap-1.5">
                          {v.productsDiscussed.map((p, i) => (
                            <span key={`${i}-${p}`} className="rounded-full bg-blue-50 px-2 py-0.5 text-xs text-blue-800">
                              {p}
                            </span>
                          ))}
                        </div>
                      </div>
                    )}
                    {v.samplesGiven.length > 0 && (
                      <div>
                        <p className="text-xs font-semibold uppercase text-muted-foreground">Samples Given</p>
                        <div className="mt-1 flex flex-wrap gap-1.5">
                          {v.samplesGiven.map((s, i) => (
                            <span key={`${i}-${s.medicineName}`} className="rounded-full bg-emerald-50 px-2 py-0.5 text-xs text-emerald-800">{`${s.medicineName} × ${s.quantity}`}</span>
                          ))}
                        </div>
                      </div>
                    )}
                    {v.notes && (
                      <div>
                        <p className="text-xs font-semibold uppercase text-muted-foreground">Notes</p>
                        <p className="whitespace-pre-line text-foreground">{v.notes}</p>
                      </div>
                    )}
                    {v.nextVisitDate && <p className="text-muted-foreground">{`Next visit: ${visitDateText(v.nextVisitDate)}`}</p>}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
