import { Plus, Trash2 } from 'lucide-react';
import { useRef } from 'react';
import { inputClass } from '../../core/ui';
import { emptyMedicine, type PrescribedMedicine } from '../../records';

const FIELDS: ReadonlyArray<{ key: keyof PrescribedMedicine; placeholder: string; required: boolean; wide?: boolean }> = [
  { key: 'name', placeholder: 'Medicine name', required: true },
  { key: 'dosage', placeholder: 'Dosage (e.g., 500mg)', required: true },
  { key: 'frequency', placeholder: 'Frequency (e.g., Twice daily)', required: true },
  { key: 'duration', placeholder: 'Duration (e.g., 5 days)', required: true },
  { key: 'instructions', placeholder: 'Instructions (e.g., After food)', required: false, wide: true },
];

/** The id of a row's field, so the save can focus the first empty one. */
export const medicineFieldId = (index: number, field: keyof PrescribedMedicine) => `medicine-${index}-${field}`;

/**
 * The prescription's medicine rows. Whether the doctor typed in a row's name belongs to the row's
 * position, not to the medicine in it, so rows replaced by a template keep what was typed where.
 */
export function MedicineRows({ medicines, onChange }: { medicines: PrescribedMedicine[]; onChange: (rows: PrescribedMedicine[]) => void }) {
  const typedByUser = useRef<boolean[]>([]);
  const setField = (index: number, key: keyof PrescribedMedicine, value: string) => {
    if (key === 'name') typedByUser.current[index] = true;
    onChange(medicines.map((m, i) => (i === index ? { ...m, [key]: value } : m)));
  };
  const removeRow = (index: number) => {
    typedByUser.current.splice(index, 1);
    onChange(medicines.filter((_, i) => i !== index));
  };
  return (
    <div className="space-y-3">
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm font-medium text-foreground">Medicines / Prescription</span>
        <button
          type="button"
          onClick={() => onChange([...medicines, emptyMedicine()])}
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
