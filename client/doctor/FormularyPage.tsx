import { ChevronDown, ChevronRight, Pill, Plus, Star, Trash2, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { api } from '../core/apiClient';
import { useConfirm } from '../core/ConfirmDialog';
import { LatestRequest } from '../core/latestRequest';
import { Field, PageHeading, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { emptyMedicine, type PrescribedMedicine } from '../records';
import {
  DRUG_SEARCH_MIN_CHARS,
  DRUG_SEARCH_PAUSE_MS,
  compositionOf,
  defaultsLine,
  emptyMedicineForm,
  formFromDrug,
  medicinePath,
  templateBody,
  usageTone,
  type DrugEntry,
  type Formulary,
  type FormularyMedicine,
  type FormularyTemplate,
  type MedicineForm,
  type TemplateForm,
} from './formulary';

const chipTone = {
  green: 'bg-emerald-100 text-emerald-800',
  blue: 'bg-sky-100 text-sky-800',
  grey: 'bg-muted text-muted-foreground',
} as const;

function Th({ children }: { children: ReactNode }) {
  return <th className="whitespace-nowrap px-3 py-2.5 text-left text-xs font-semibold uppercase tracking-wide text-muted-foreground">{children}</th>;
}

function emptyTemplateForm(): TemplateForm {
  return { name: '', condition: '', keywords: '', advice: '', medicines: [emptyMedicine()] };
}

function AddMedicineForm({ onAdded, onFailed }: { onAdded: () => void; onFailed: (message: string) => void }) {
  const [form, setForm] = useState<MedicineForm>(emptyMedicineForm);
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<DrugEntry[]>([]);
  const [searching, setSearching] = useState(false);
  const [saving, setSaving] = useState(false);
  const [latest] = useState(() => new LatestRequest());
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const changeQuery = (text: string) => {
    setQuery(text);
    clearTimeout(timer.current);
    if (text.trim().length < DRUG_SEARCH_MIN_CHARS) {
      latest.begin(); // whatever is still running is no longer wanted
      setResults([]);
      setSearching(false);
      return;
    }
    timer.current = setTimeout(() => {
      const current = latest.begin();
      setSearching(true);
      api
        .get<DrugEntry[]>('/formulary/drugs/search', { query: { q: text.trim() } })
        .then(({ data }) => {
          if (current()) setResults(Array.isArray(data) ? data : []);
        })
        // A failed look-up leaves the doctor typing the medicine by hand.
        .catch(() => undefined)
        .finally(() => {
          if (current()) setSearching(false);
        });
    }, DRUG_SEARCH_PAUSE_MS);
  };

  const pick = (d: DrugEntry) => {
    latest.begin();
    setForm(formFromDrug(d));
    setQuery('');
    setResults([]);
    setSearching(false);
  };

  const set = (key: keyof MedicineForm) => (e: React.ChangeEvent<HTMLInputElement>) => setForm((f) => ({ ...f, [key]: e.target.value }));

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (!form.name.trim()) return;
    setSaving(true);
    api
      .post('/formulary/medicines', form)
      .then(() => {
        setForm(emptyMedicineForm());
        onAdded();
      })
      .catch(() => onFailed('Failed to add medicine. Please try again.'))
      .finally(() => setSaving(false));
  };

  const fields: Array<[keyof MedicineForm, string, string]> = [
    ['name', 'Medicine Name *', ''],
    ['composition', 'Composition', 'e.g., Paracetamol (650mg)'],
    ['defaultDosage', 'Default Dosage', 'e.g., 1 tab'],
    ['defaultFrequency', 'Default Frequency', 'e.g., Thrice daily'],
    ['defaultDuration', 'Default Duration', 'e.g., 5 days'],
    ['defaultInstructions', 'Default Instructions', 'e.g., After food'],
  ];
  return (
    <form onSubmit={submit} aria-label="Add medicine" className="space-y-4 rounded-xl border bg-card p-4 shadow-sm">
      <div className="relative">
        <Field id="drug-search" label="Search from 254K+ medicines">
          <input id="drug-search" type="search" value={query} onChange={(e) => changeQuery(e.target.value)} placeholder="Type medicine name..." className={inputClass} autoComplete="off" />
        </Field>
        {searching && <p className="mt-1 text-xs text-muted-foreground">Searching...</p>}
        {results.length > 0 && (
          <ul aria-label="Catalogue results" className="absolute left-0 right-0 z-20 mt-1 max-h-72 overflow-y-auto rounded-xl border bg-popover shadow-lg">
            {results.map((d) => (
              <li key={d.id} className="border-b last:border-b-0">
                <button type="button" onClick={() => pick(d)} className="flex w-full items-start justify-between gap-3 px-3 py-2 text-left hover:bg-muted">
                  <span className="min-w-0">
                    <span className="block truncate text-sm font-medium text-foreground">{d.name}</span>
                    {compositionOf(d) && <span className="block truncate text-xs text-muted-foreground">{compositionOf(d)}</span>}
                  </span>
                  {d.manufacturerName && <span className="shrink-0 text-xs text-muted-foreground">{d.manufacturerName}</span>}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
        {fields.map(([key, label, placeholder]) => (
          <Field key={key} id={`medicine-${key}`} label={label}>
            <input id={`medicine-${key}`} value={form[key]} onChange={set(key)} placeholder={placeholder || undefined} className={inputClass} />
          </Field>
        ))}
      </div>
      <button type="submit" className={primaryButtonClass} disabled={!form.name.trim() || saving}>
        Add to Formulary
      </button>
    </form>
  );
}

function MedicinesTable({ medicines, onRemove }: { medicines: FormularyMedicine[]; onRemove: (name: string) => void }) {
  if (medicines.length === 0) {
    return <p className="rounded-xl border bg-card px-4 py-10 text-center text-sm text-muted-foreground">No medicines yet. Prescribe patients and your formulary will auto-populate, or add manually.</p>;
  }
  return (
    <div className="overflow-x-auto rounded-xl border bg-card shadow-sm">
      <table className="w-full text-sm">
        <thead className="border-b bg-muted/50">
          <tr>
            <Th>Medicine</Th>
            <th className="hidden whitespace-nowrap px-3 py-2.5 text-left text-xs font-semibold uppercase tracking-wide text-muted-foreground md:table-cell">Composition</th>
            <Th>Default Dosage</Th>
            <Th>Used</Th>
            <th className="px-3 py-2.5">
              <span className="sr-only">Remove</span>
            </th>
          </tr>
        </thead>
        <tbody className="divide-y">
          {medicines.map((m) => (
            <tr key={m.name}>
              <td className="px-3 py-2.5">
                <span className="flex items-center gap-1.5 font-medium text-foreground">
                  {m.addedManually && <Star className="h-3.5 w-3.5 shrink-0 fill-amber-400 text-amber-400" aria-label="Added by you" />}
                  {m.name}
                </span>
                {m.composition && <span className="block text-xs text-muted-foreground md:hidden">{m.composition}</span>}
              </td>
              <td className="hidden px-3 py-2.5 text-muted-foreground md:table-cell">{m.composition || '—'}</td>
              <td className="px-3 py-2.5 text-muted-foreground">{defaultsLine(m)}</td>
              <td className="px-3 py-2.5">
                <span data-tone={usageTone(m.usageCount)} className={`rounded-full px-2 py-0.5 text-xs font-semibold ${chipTone[usageTone(m.usageCount)]}`}>
                  {m.usageCount}x
                </span>
              </td>
              <td className="px-3 py-2.5 text-right">
                <button type="button" aria-label={`Remove ${m.name}`} onClick={() => onRemove(m.name)} className="rounded-md p-1.5 text-muted-foreground hover:bg-red-50 hover:text-red-700">
                  <Trash2 className="h-4 w-4" aria-hidden="true" />
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

const ROW_FIELDS: Array<[keyof PrescribedMedicine, string]> = [
  ['name', 'Medicine *'],
  ['dosage', 'Dosage'],
  ['frequency', 'Frequency'],
  ['duration', 'Duration'],
  ['instructions', 'Instructions'],
];

function TemplateFormCard({ onSaved, onFailed }: { onSaved: () => void; onFailed: (message: string) => void }) {
  const [form, setForm] = useState<TemplateForm>(emptyTemplateForm);
  const [saving, setSaving] = useState(false);
  const set = (key: 'name' | 'condition' | 'keywords' | 'advice') => (e: React.ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => setForm((f) => ({ ...f, [key]: e.target.value }));
  const setRow = (index: number, key: keyof PrescribedMedicine, value: string) =>
    setForm((f) => ({ ...f, medicines: f.medicines.map((m, i) => (i === index ? { ...m, [key]: value } : m)) }));

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (saving || !form.name.trim() || !form.condition.trim()) return;
    setSaving(true);
    api
      .post('/formulary/templates', templateBody(form))
      .then(() => {
        setForm(emptyTemplateForm());
        onSaved();
      })
      .catch(() => onFailed('Failed to save template. Please try again.'))
      .finally(() => setSaving(false));
  };

  return (
    <form onSubmit={submit} aria-label="New template" className="space-y-4 rounded-xl border bg-card p-4 shadow-sm">
      <div className="grid gap-3 sm:grid-cols-2">
        <Field id="template-name" label="Template Name *">
          <input id="template-name" value={form.name} onChange={set('name')} placeholder="e.g., Fever + Sore Throat" className={inputClass} />
        </Field>
        <Field id="template-condition" label="Condition *">
          <input id="template-condition" value={form.condition} onChange={set('condition')} placeholder="e.g., Viral Fever with Pharyngitis" className={inputClass} />
        </Field>
      </div>
      <Field id="template-keywords" label="Trigger Keywords (comma-separated) *">
        <input id="template-keywords" value={form.keywords} onChange={set('keywords')} placeholder="e.g., fever, sore throat, throat pain, pharyngitis" className={inputClass} />
      </Field>
      <fieldset className="space-y-2">
        <legend className="text-sm font-medium text-foreground">Medicines</legend>
        {form.medicines.map((m, i) => (
          <div key={i} className="grid grid-cols-2 items-end gap-2 sm:grid-cols-[2fr_1fr_1fr_1fr_1fr_auto]">
            {ROW_FIELDS.map(([key, label]) => (
              <input key={key} aria-label={`${label} (row ${i + 1})`} placeholder={label} value={m[key]} onChange={(e) => setRow(i, key, e.target.value)} className={inputClass} />
            ))}
            <button
              type="button"
              aria-label={`Remove row ${i + 1}`}
              onClick={() => setForm((f) => ({ ...f, medicines: f.medicines.filter((_, j) => j !== i) }))}
              className="inline-flex h-11 w-11 items-center justify-center rounded-lg text-muted-foreground hover:bg-red-50 hover:text-red-700"
            >
              <X className="h-4 w-4" aria-hidden="true" />
            </button>
          </div>
        ))}
        <button type="button" className={secondaryButtonClass} onClick={() => setForm((f) => ({ ...f, medicines: [...f.medicines, emptyMedicine()] }))}>
          <Plus className="h-4 w-4" aria-hidden="true" />
          Add medicine
        </button>
      </fieldset>
      <Field id="template-advice" label="Advice (printed on prescription)">
        <textarea id="template-advice" value={form.advice} onChange={set('advice')} placeholder="e.g., Drink warm water. Take rest for 2-3 days." rows={2} className={`${inputClass} h-auto py-2.5`} />
      </Field>
      <button type="submit" className={primaryButtonClass} disabled={saving || !form.name.trim() || !form.condition.trim()}>
        {saving ? 'Saving...' : 'Save Template'}
      </button>
    </form>
  );
}

function TemplateCard({ t, onDelete }: { t: FormularyTemplate; onDelete: () => void }) {
  const [open, setOpen] = useState(false);
  const Arrow = open ? ChevronDown : ChevronRight;
  return (
    <article className="rounded-xl border bg-card shadow-sm">
      <div className="flex items-center gap-2 p-4">
        <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)} className="flex min-w-0 flex-1 items-center gap-2 text-left">
          <Arrow className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden="true" />
          <span className="min-w-0">
            <span className="block font-semibold text-foreground">{t.name}</span>
            <span className="block text-xs text-muted-foreground">
              {t.condition} · {t.medicines.length} medicines · used {t.usageCount}x
            </span>
          </span>
        </button>
        <button type="button" aria-label={`Delete template ${t.name}`} onClick={onDelete} className="rounded-md p-1.5 text-muted-foreground hover:bg-red-50 hover:text-red-700">
          <Trash2 className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
      {open && (
        <div className="space-y-3 border-t px-4 py-3 text-sm">
          <p>
            <span className="font-medium">Keywords: </span>
            {t.conditionKeywords.join(', ')}
          </p>
          <div className="overflow-x-auto">
            <table className="w-full">
              <thead className="border-b">
                <tr>
                  <Th>Medicine</Th>
                  <Th>Dosage</Th>
                  <Th>Frequency</Th>
                  <Th>Duration</Th>
                  <Th>Instructions</Th>
                </tr>
              </thead>
              <tbody className="divide-y">
                {t.medicines.map((m, i) => (
                  <tr key={i}>
                    <td className="px-3 py-2 font-medium">{m.name}</td>
                    <td className="px-3 py-2">{m.dosage}</td>
                    <td className="px-3 py-2">{m.frequency}</td>
                    <td className="px-3 py-2">{m.duration}</td>
                    <td className="px-3 py-2">{m.instructions}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          {t.advice && (
            <p>
              <span className="font-medium">Advice: </span>
              {t.advice}
            </p>
          )}
        </div>
      )}
    </article>
  );
}

export default function FormularyPage() {
  const [formulary, setFormulary] = useState<Formulary | null>(null);
  const [tab, setTab] = useState<'medicines' | 'templates'>('medicines');
  const [adding, setAdding] = useState(false);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState('');
  const { confirm, confirmDialog } = useConfirm();

  const reload = useCallback(() => {
    api
      .get<Formulary>('/formulary')
      .then(({ data }) => setFormulary({ medicines: data?.medicines ?? [], templates: data?.templates ?? [] }))
      .catch(() => setError('Failed to load formulary. Please refresh.'));
  }, []);

  useEffect(reload, [reload]);

  const removeMedicine = (name: string) => {
    api
      .delete(medicinePath(name))
      .then(reload)
      .catch(() => setError('Failed to remove medicine. Please try again.'));
  };
  const removeTemplate = async (id: string) => {
    if (!(await confirm({ message: 'Delete this template?', confirmLabel: 'Delete', danger: true }))) return;
    api
      .delete(`/formulary/templates/${encodeURIComponent(id)}`)
      .then(reload)
      .catch(() => setError('Failed to delete template. Please try again.'));
  };

  const medicines = formulary?.medicines ?? [];
  const templates = formulary?.templates ?? [];
  const tabClass = (active: boolean) =>
    `inline-flex h-10 items-center rounded-lg px-4 text-sm font-semibold transition ${active ? 'bg-primary text-primary-foreground shadow-sm' : 'border border-input bg-white text-foreground hover:bg-secondary'}`;

  return (
    <section className="mx-auto max-w-6xl space-y-4">
      <div>
        <PageHeading>My Formulary</PageHeading>
        <p className="mt-1 max-w-3xl text-sm text-muted-foreground">
          Your personalized medicine collection. Frequently prescribed medicines are auto-learned and shown first in search. Create templates for common conditions to speed up prescriptions.
        </p>
      </div>
      {error && (
        <div role="alert" className="flex items-start gap-2 rounded-lg border border-red-200 bg-red-50 px-3.5 py-3 text-sm text-red-700">
          <span className="flex-1">{error}</span>
          <button type="button" aria-label="Close" onClick={() => setError('')} className="rounded p-0.5 hover:bg-red-100">
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
      )}
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex gap-2" role="group" aria-label="Formulary lists">
          <button type="button" aria-pressed={tab === 'medicines'} className={tabClass(tab === 'medicines')} onClick={() => setTab('medicines')}>
            Medicines ({medicines.length})
          </button>
          <button type="button" aria-pressed={tab === 'templates'} className={tabClass(tab === 'templates')} onClick={() => setTab('templates')}>
            Templates ({templates.length})
          </button>
        </div>
        {tab === 'medicines' ? (
          <button type="button" className={adding ? secondaryButtonClass : primaryButtonClass} onClick={() => setAdding((a) => !a)}>
            {adding ? 'Cancel' : (
              <>
                <Pill className="h-4 w-4" aria-hidden="true" />
                Add Medicine
              </>
            )}
          </button>
        ) : (
          <button type="button" className={creating ? secondaryButtonClass : primaryButtonClass} onClick={() => setCreating((c) => !c)}>
            {creating ? 'Cancel' : (
              <>
                <Plus className="h-4 w-4" aria-hidden="true" />
                New Template
              </>
            )}
          </button>
        )}
      </div>

      {!formulary ? (
        <div className="space-y-2" role="status" aria-label="Loading formulary">
          {[0, 1, 2].map((i) => (
            <div key={i} className="h-12 animate-pulse rounded-lg bg-muted" />
          ))}
        </div>
      ) : tab === 'medicines' ? (
        <>
          {adding && (
            <AddMedicineForm
              onAdded={() => {
                setAdding(false);
                reload();
              }}
              onFailed={setError}
            />
          )}
          <MedicinesTable medicines={medicines} onRemove={removeMedicine} />
        </>
      ) : (
        <>
          {creating && (
            <TemplateFormCard
              onSaved={() => {
                setCreating(false);
                reload();
              }}
              onFailed={setError}
            />
          )}
          {templates.length === 0 ? (
            <p className="rounded-xl border bg-card px-4 py-10 text-center text-sm text-muted-foreground">
              No templates yet. Create templates for your common prescriptions — the AI will use them automatically for matching symptoms.
            </p>
          ) : (
            <div className="space-y-3">
              {templates.map((t) => (
                <TemplateCard key={t.id} t={t} onDelete={() => void removeTemplate(t.id)} />
              ))}
            </div>
          )}
        </>
      )}
      {confirmDialog}
    </section>
  );
}
