import { useState } from 'react';
import { X } from 'lucide-react';
import type { CustomSymptom } from '../records/symptomCatalog';
import { offeredCategories, symptomLabel } from './kioskRules';

/** Category tabs with bilingual symptom buttons; picked ones as removable chips above. */
export function SymptomPicker({ checklist, custom, picked, onToggle }: { checklist: string[] | null; custom: CustomSymptom[] | null; picked: readonly string[]; onToggle: (id: string) => void }) {
  const categories = offeredCategories(checklist, custom);
  const [activeId, setActiveId] = useState<string | null>(null);
  const active = categories.find((c) => c.id === activeId) ?? categories[0];
  if (!active) return null;
  return (
    <div className="space-y-3">
      {picked.length > 0 && (
        <ul className="flex flex-wrap gap-2" aria-label="Picked symptoms">
          {picked.map((id) => (
            <li key={id} className="inline-flex items-center gap-1 rounded-full bg-primary/10 py-1 pl-3 pr-1 text-sm font-medium text-primary">
              {symptomLabel(id, custom)}
              <button type="button" className="rounded-full p-1 hover:bg-primary/15" aria-label={`Remove ${symptomLabel(id, custom)}`} onClick={() => onToggle(id)}>
                <X className="h-3.5 w-3.5" aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
      <div role="tablist" aria-label="Symptom categories" className="flex gap-2 overflow-x-auto pb-1">
        {categories.map((c) => (
          <button key={c.id} type="button" role="tab" aria-selected={c.id === active.id} onClick={() => setActiveId(c.id)}
            className={`shrink-0 rounded-lg border px-3 py-1.5 text-sm transition ${c.id === active.id ? 'border-primary bg-primary text-primary-foreground' : 'bg-white text-foreground hover:bg-secondary'}`}>
            {c.en} <span className="opacity-80">{c.hi}</span>
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={active.en} className="grid grid-cols-2 gap-2 sm:grid-cols-3">
        {active.symptoms.map((s) => {
          const on = picked.includes(s.id);
          return (
            <button key={s.id} type="button" aria-pressed={on} onClick={() => onToggle(s.id)}
              className={`rounded-lg border px-3 py-2.5 text-left text-sm transition ${on ? 'border-primary bg-primary/10 font-semibold text-primary' : 'bg-white hover:bg-secondary'}`}>
              <span className="block">{s.en}</span>
              <span className="block text-xs text-muted-foreground">{s.hi}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
