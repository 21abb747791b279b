import { Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { inputClass } from '../../core/ui';
import { emptyMedicine, type MedicineSuggestion, type PrescribedMedicine } from '../../records';
import { MedicineNameField } from './MedicineNameField';
import { dosageFor } from './rules';

const FIELDS: ReadonlyArray<{ key: keyof PrescribedMedicine; placeholder: string; required: boolean; wide?: boolean }> = [
  { key: 'dosage', placeholder: 'Dosage (e.g., 500mg)', required: true },
  { key: 'frequency', placeholder: 'Frequency (e.g., Twice daily)', required: true },
  { key: 'duration', placeholder: 'Duration (e.g., 5 days)', required: true },
  { key: 'instructions', placeholder: 'Instructions (e.g., After food)', required: false, wide: true },
];

/** The id of a row's field, so the save can focus the first empty one. */
export const medicineFieldId = (index: number, field: keyof PrescribedMedicine) => `medicine-${index}-${field}`;

/**
 * A medicine picked from the search: its name, the dosage that suits it, and its usual
 * frequency when it has one; duration and instructions stay as typed.
 */
export function withPicked(row: PrescribedMedicine, picked: MedicineSuggestion): PrescribedMedicine {
  return { ...row, name: picked.name, dosage: dosageFor(picked.name, picked.dosages), frequency: picked.frequencies[0] ?? row.frequency };
}

/** The prescription's medicine rows; each row's search belongs to its position (rows are keyed by index). */
export function MedicineRows({ medicines, onChange }: { medicines: PrescribedMedicine[]; onChange: (rows: PrescribedMedicine[]) => void }) {
  const setRow = (index: number, row: PrescribedMedicine) => onChange(medicines.map((m, i) => (i === index ? row : m)));
  const setField = (index: number, key: keyof PrescribedMedicine, value: string) => setRow(index, { ...medicines[index], [key]: value });
  const removeRow = (index: number) => onChange(medicines.filter((_, i) => i !== index));
  // "Add Medicine" puts the cursor in the new row's name, once that row is drawn.
  const focusRow = useRef<number | null>(null);
  useEffect(() => {
    if (focusRow.current === null || focusRow.current >= medicines.length) return;
    document.getElementById(medicineFieldId(focusRow.current, 'name'))?.focus();
    focusRow.current = null;
  }, [medicines.length]);
  const addRow = () => {
    focusRow.current = medicines.length;
    onChange([...medicines, emptyMedicine()]);
  };
  return (
    <div className="space-y-3">
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm font-medium text-foreground">Medicines / Prescription</span>
        <button
          type="button"
          onClick={addRow}
          className="inline-flex items-center gap-1.5 rounded-lg border border-primary/40 px-3 py-1.5 text-sm font-medium text-primary hover:bg-primary/5"
        >
          <Plus className="h-4 w-4" aria-hidden="true" />
          Add Medicine
        </button>
      </div>
      {medicines.length === 0 ? (
        <p className="rounded-lg border border-dashed px-3 py-4 text-center text-sm text-muted-foreground">No medicines added. Use AI suggestion or add manually.</p>
      ) : (
        <ol className="space-y-3">
          {medicines.map((m, index) => (
            <li key={index} className="rounded-lg border bg-secondary/20 p-3">
              <div role="group" aria-label={`Medicine ${index + 1}`}>
                <div className="mb-2 flex items-center justify-between">
                  <span className="text-sm font-semibold text-foreground">Medicine {index + 1}</span>
                  <button
                    type="button"
                    onClick={() => removeRow(index)}
                    aria-label={`Remove medicine ${index + 1}`}
                    className="rounded-lg p-1.5 text-muted-foreground hover:bg-red-50 hover:text-red-600"
                  >
                    <Trash2 className="h-4 w-4" aria-hidden="true" />
                  </button>
                </div>
                <div className="grid grid-cols-1 gap-2 sm:grid-cols-2 lg:grid-cols-4">
                  <MedicineNameField
                    id={medicineFieldId(index, 'name')}
                    label={`Medicine ${index + 1} name`}
                    value={m.name}
                    onType={(name) => setField(index, 'name', name)}
                    onPick={(picked) => setRow(index, withPicked(m, picked))}
                  />
                  {FIELDS.map(({ key, placeholder, required, wide }) => (
                    <input
                      key={key}
                      id={medicineFieldId(index, key)}
                      aria-label={`Medicine ${index + 1} ${key}`}
                      value={m[key]}
                      required={required}
                      placeholder={placeholder}
                      onChange={(e) => setField(index, key, e.target.value)}
                      className={`${inputClass} ${wide ? 'sm:col-span-2' : ''}`}
                    />
                  ))}
                </div>
              </div>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
