import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { X } from 'lucide-react';
import { addDegree, degreeSuggestions } from './degrees';
import { findDoctorSpecialization } from './doctorSpecializations';

/**
 * Degrees as chips: standard qualifications from the list under the field, or any text as a
 * custom degree (Enter adds it, Backspace in the empty field removes the last chip). A custom
 * degree picked from the list goes to `onAddCustom` when the form treats it apart.
 */
export function DegreeChips({
  id,
  chips,
  onChange,
  onAddCustom,
  placeholder = 'Select or type qualifications',
}: {
  id: string;
  chips: readonly string[];
  onChange: (chips: string[]) => void;
  onAddCustom?: (degree: string) => void;
  placeholder?: string;
}) {
  const [typed, setTyped] = useState('');
  const [open, setOpen] = useState(false);
  const closing = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(closing.current), []);

  const add = (text: string) => {
    onChange(addDegree(chips, text));
    setTyped('');
    setOpen(false);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (typed.trim()) add(typed);
    } else if (e.key === 'Backspace' && !typed && chips.length > 0) {
      onChange(chips.slice(0, -1));
    }
  };
  const { standard, custom } = degreeSuggestions(typed, chips);
  const allChosen = !typed.trim() && standard.length === 0;
  const addCustom = (text: string) => {
    if (!onAddCustom) return add(text);
    onAddCustom(text);
    setTyped('');
    setOpen(false);
  };

  return (
    <div className="relative">
      <div className="flex min-h-11 flex-wrap items-center gap-1.5 rounded-lg border border-input bg-white px-2 py-1.5 focus-within:border-primary focus-within:ring-4 focus-within:ring-primary/15">
        {chips.map((chip) => (
          <span
            key={chip}
            className={`inline-flex items-center gap-1 rounded-md px-2 py-0.5 text-xs font-semibold ${
              findDoctorSpecialization(chip) ? 'bg-indigo-100 text-indigo-700' : 'bg-gray-100 text-gray-700'
            }`}
          >
            {chip}
            <button type="button" aria-label={`Remove ${chip}`} onClick={() => onChange(chips.filter((c) => c !== chip))} className="rounded hover:bg-black/10">
              <X className="h-3 w-3" aria-hidden="true" />
            </button>
          </span>
        ))}
        <input
          id={id}
          value={typed}
          onChange={(e) => {
            setTyped(e.target.value);
            setOpen(true);
          }}
          onFocus={() => {
            clearTimeout(closing.current);
            setOpen(true);
          }}
          onBlur={() => (closing.current = setTimeout(() => setOpen(false), 200))}
          onKeyDown={onKeyDown}
          placeholder={chips.length ? 'Add more...' : placeholder}
          className="h-8 min-w-[8rem] flex-1 bg-transparent px-1.5 text-sm outline-none placeholder:text-muted-foreground/70"
          autoComplete="off"
        />
      </div>
      {open && (standard.length > 0 || custom || allChosen) && (
        <ul role="listbox" aria-label="Qualifications" className="absolute inset-x-0 top-full z-20 mt-1 max-h-[180px] overflow-y-auto rounded-lg border border-border bg-white py-1 shadow-lg">
          {standard.map((s) => (
            <li key={s.key} role="option" aria-selected={false}>
              <button type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => add(s.key)} className="flex w-full items-center justify-between px-3 py-1.5 text-left text-sm hover:bg-muted">
                <span className="font-semibold">{s.key}</span>
                <span className="text-xs text-muted-foreground">{s.specialization}</span>
              </button>
            </li>
          ))}
          {custom && (
            <li role="option" aria-selected={false}>
              <button type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => addCustom(custom)} className="w-full px-3 py-1.5 text-left text-sm text-primary hover:bg-muted">
                Add “{custom}” as custom degree
              </button>
            </li>
          )}
          {allChosen && <li className="px-3 py-1.5 text-sm text-muted-foreground">All standard qualifications added. Type to add custom degrees.</li>}
        </ul>
      )}
    </div>
  );
}
