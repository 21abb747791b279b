import { X } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { findDoctorSpecialization } from '../../records';
import type { EditForm, SettingsForm } from '../SettingsPage';
import { degreeChips, qualificationOptions, recomputeChecklist, withChips } from './doctorPreferences';

/** "Qualifications & Degrees": standard qualifications from the list, custom degrees typed in. */
export function DegreeChips({ form, edit }: { form: SettingsForm; edit: EditForm }) {
  const chips = degreeChips(form.prefs.degree);
  const [typed, setTyped] = useState('');
  const [open, setOpen] = useState(false);

  const change = (next: string[]) => {
    edit((f) => {
      const fields = withChips(
        { degree: f.prefs.degree ?? '', qualification: f.prefs.qualification ?? '', specialization: f.prefs.specialization ?? '' },
        next,
      );
      return { ...f, prefs: { ...f.prefs, ...fields, symptomChecklist: recomputeChecklist(f.prefs.symptomChecklist, f.checklistByHand, next) } };
    });
    setTyped('');
  };
  const add = (chip: string) => {
    const text = chip.trim();
    if (text && !chips.includes(text)) change([...chips, text]);
    else setTyped('');
  };
  // A custom degree from the list names no specialty: only the degree text changes.
  const addCustom = (chip: string) => {
    edit((f) => ({
      ...f,
      prefs: { ...f.prefs, degree: [...chips, chip].join(', '), qualification: f.prefs.qualification || 'OTHER' },
    }));
    setTyped('');
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      add(typed);
    } else if (e.key === 'Backspace' && typed === '' && chips.length) {
      change(chips.slice(0, -1));
    }
  };

  const options = qualificationOptions(chips, typed);
  const text = typed.trim();
  const offerCustom = text !== '' && !findDoctorSpecialization(text.toUpperCase()) && !chips.some((c) => c.toLowerCase() === text.toLowerCase());
  const allChosen = text === '' && options.length === 0;

  return (
    <div className="space-y-1.5">
      <label htmlFor="settings-degrees" className="block text-sm font-medium">Qualifications & Degrees</label>
      <div className="relative">
        <div className="flex min-h-11 flex-wrap items-center gap-1.5 rounded-lg border border-input bg-white px-2 py-1.5 focus-within:border-primary focus-within:ring-4 focus-within:ring-primary/15">
          {chips.map((chip) => {
            const standard = findDoctorSpecialization(chip);
            return (
              <span key={chip} className={`inline-flex items-center gap-1 rounded-md px-2 py-1 text-xs font-medium ${standard ? 'bg-primary/10 text-primary' : 'bg-secondary text-secondary-foreground'}`}>
                {chip}
                {standard && <span className="font-normal opacity-80">({standard.specialization})</span>}
                <button type="button" aria-label={`Remove ${chip}`} className="rounded hover:bg-black/5" onClick={() => change(chips.filter((c) => c !== chip))}>
                  <X className="h-3 w-3" aria-hidden="true" />
                </button>
              </span>
            );
          })}
          <input id="settings-degrees" className="h-8 min-w-40 flex-1 bg-transparent px-1 text-sm outline-none" value={typed} autoComplete="off"
            placeholder={chips.length ? 'Add more...' : 'Select or type qualifications (e.g. MBBS, MS, DM)'}
            onChange={(e) => setTyped(e.target.value)} onKeyDown={onKeyDown} onFocus={() => setOpen(true)} onBlur={() => setTimeout(() => setOpen(false), 200)} />
        </div>
        {open && (options.length > 0 || offerCustom || allChosen) && (
          <ul role="listbox" aria-label="Qualifications" className="absolute z-20 mt-1 max-h-64 w-full overflow-auto rounded-lg border bg-popover py-1 shadow-lg">
            {options.map((o) => (
              <li key={o.key} role="option" aria-selected={false}>
                <button type="button" className="flex w-full justify-between px-3 py-2 text-left text-sm hover:bg-secondary" onMouseDown={(e) => e.preventDefault()} onClick={() => add(o.key)}>
                  <span className="font-medium">{o.label}</span>
                  <span className="text-muted-foreground">{o.specialization}</span>
                </button>
              </li>
            ))}
            {offerCustom && (
              <li role="option" aria-selected={false}>
                <button type="button" className="w-full px-3 py-2 text-left text-sm text-primary hover:bg-secondary" onMouseDown={(e) => e.preventDefault()} onClick={() => addCustom(text)}>
                  Add “{text}” as custom degree
                </button>
              </li>
            )}
            {allChosen && <li className="px-3 py-2 text-sm text-muted-foreground">All standard qualifications added. Type to add custom degrees.</li>}
          </ul>
        )}
      </div>
      <p className="text-xs text-muted-foreground">Select from list or type custom degrees. Press Enter to add. Shown on prescriptions as: {form.prefs.degree || '—'}</p>
    </div>
  );
}
