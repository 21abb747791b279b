import { BookmarkPlus, FileStack, Trash2 } from 'lucide-react';
import { CollapsibleCard } from './ContextCards';
import { useState } from 'react';
import { api } from '../../core/apiClient';
import { inputClass, secondaryButtonClass } from '../../core/ui';
import type { PrescribedMedicine, SavedPrescription } from '../../records';

/** The doctor's templates: pressing one fills the form; closed at first. */
export function SavedTemplates({
  templates,
  onApply,
  onDeleted,
}: {
  templates: readonly SavedPrescription[];
  onApply: (t: SavedPrescription) => void;
  onDeleted: (id: string) => void;
}) {
  const remove = (id: string) => {
    api.delete(`/saved-prescriptions/${encodeURIComponent(id)}`).then(
      () => onDeleted(id),
      () => undefined,
    );
  };
  return (
    <CollapsibleCard title={`My Prescription Templates (${templates.length})`} icon={<FileStack className="h-4 w-4 text-primary" aria-hidden="true" />}>
      {(close) => (
        <ul className="grid gap-2 border-t p-4 sm:grid-cols-2 sm:px-5">
          {templates.map((t) => (
            <li key={t.id} className="flex items-stretch rounded-lg border hover:border-primary/50">
              <button
                type="button"
                onClick={() => {
                  close();
                  onApply(t);
                }}
                className="min-w-0 flex-1 px-3 py-2 text-left text-sm"
              >
                <span className="block truncate font-semibold text-foreground">{t.name}</span>
                <span className="block truncate text-xs text-muted-foreground">
                  {t.diagnosis} · {t.medicines.length} medicines
                </span>
              </button>
              <button
                type="button"
                onClick={() => remove(t.id)}
                aria-label={`Delete template ${t.name}`}
                className="px-2.5 text-muted-foreground hover:bg-red-50 hover:text-red-600"
              >
                <Trash2 className="h-4 w-4" aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </CollapsibleCard>
  );
}

/** "Save as Prescription Template": the form's diagnosis, named medicines and advice under a name. */
export function TemplateSaveStrip({
  diagnosis,
  medicines,
  advice,
  onSaved,
  onFailed,
}: {
  diagnosis: string;
  medicines: readonly PrescribedMedicine[];
  advice: string;
  onSaved: (t: SavedPrescription) => void;
  onFailed: () => void;
}) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const [saving, setSaving] = useState(false);
  if (!open) {
    return (
      <button type="button" onClick={() => setOpen(true)} className={secondaryButtonClass}>
        <BookmarkPlus className="h-4 w-4" aria-hidden="true" />
        Save as Prescription Template
      </button>
    );
  }
  const save = async () => {
    if (!name.trim() || saving) return;
    setSaving(true);
    try {
      const { data } = await api.post<SavedPrescription>('/saved-prescriptions', {
        name,
        diagnosis,
        medicines: medicines.filter((m) => m.name.trim() !== ''),
        notes: advice,
      });
      onSaved(data);
      setName('');
      setOpen(false);
    } catch {
      onFailed();
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="flex flex-wrap items-center gap-2 rounded-lg border bg-secondary/30 p-3">
      <label htmlFor="template-name" className="sr-only">
        Template name
      </label>
      <input
        id="template-name"
        value={name}
        placeholder="Template name (e.g., Fever + Cold)"
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          // Enter saves the template, not the consultation.
          if (e.key === 'Enter') {
            e.preventDefault();
            void save();
          }
        }}
        className={`${inputClass} min-w-48 flex-1`}
      />
      <button type="button" disabled={!name.trim() || saving} onClick={() => void save()} className={secondaryButtonClass}>
        Save
      </button>
      <button
        type="button"
        onClick={() => {
          setOpen(false);
          setName('');
        }}
        className={secondaryButtonClass}
      >
        Cancel
      </button>
    </div>
  );
}
