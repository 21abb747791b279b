import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { api } from '../../core/apiClient';
import { inputClass } from '../../core/ui';
import type { MedicineSuggestion } from '../../records';

export const SEARCH_DELAY_MS = 200;
const MIN_SEARCH = 2;

interface Props {
  id: string;
  label: string;
  value: string;
  onType: (name: string) => void;
  onPick: (medicine: MedicineSuggestion) => void;
}

/**
 * A medicine row's name with the catalogue search. Its state (results, the open list, whether
 * the doctor typed here) belongs to the row's position: a name put in by a template or a
 * suggestion searches only where the doctor had typed since the last pick.
 */
export function MedicineNameField({ id, label, value, onType, onPick }: Props) {
  const listId = useId();
  const [results, setResults] = useState<MedicineSuggestion[]>([]);
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const typedByUser = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef(0);
  const seenValue = useRef(value);

  const search = (q: string) => {
    clearTimeout(timer.current);
    const ticket = ++latest.current;
    api.get<MedicineSuggestion[]>('/medicines/search', { query: { q } }).then(
      ({ data }) => {
        if (ticket !== latest.current) return;
        const list = Array.isArray(data) ? data : [];
        setResults(list);
        setOpen(typedByUser.current && list.length > 0);
        setHighlight(-1);
      },
      () => {
        if (ticket === latest.current) setResults([]);
      },
    );
  };

  // Any change of the name while the doctor is typing here searches, after a pause.
  useEffect(() => {
    if (value === seenValue.current) return;
    seenValue.current = value;
    if (!typedByUser.current) return;
    clearTimeout(timer.current);
    latest.current++;
    if (value.trim().length < MIN_SEARCH) {
      // Too short to search: what was found for a longer text goes.
      timer.current = setTimeout(() => {
        setResults([]);
        setOpen(false);
      }, 0);
      return;
    }
    timer.current = setTimeout(() => search(value.trim()), SEARCH_DELAY_MS);
  }, [value]);

  useEffect(() => () => clearTimeout(timer.current), []);

  const pick = (m: MedicineSuggestion) => {
    typedByUser.current = false;
    clearTimeout(timer.current);
    latest.current++;
    setOpen(false);
    onPick(m);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!open || results.length === 0) return;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setHighlight((h) => Math.min(h + 1, results.length - 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    } else if (e.key === 'Enter' && highlight >= 0) {
      // Picks the medicine; the consultation form is not submitted.
      e.preventDefault();
      pick(results[highlight]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setOpen(false);
    }
  };

  const showList = open && results.length > 0;
  return (
    <div className="relative">
      <input
        id={id}
        aria-label={label}
        role="combobox"
        aria-expanded={showList}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={showList && highlight >= 0 ? `${listId}-${highlight}` : undefined}
        autoComplete="off"
        required
        value={value}
        placeholder="Medicine name"
        onChange={(e) => {
          typedByUser.current = true;
          onType(e.target.value);
        }}
        onFocus={() => {
          if (results.length > 0) setOpen(true);
          else if (value.trim().length >= MIN_SEARCH) {
            typedByUser.current = true;
            search(value.trim());
          }
        }}
        onBlur={() => setOpen(false)}
        onKeyDown={onKeyDown}
        className={inputClass}
      />
      {showList && (
        <ul id={listId} role="listbox" aria-label="Medicines found" className="absolute z-20 mt-1 max-h-64 w-full min-w-64 overflow-y-auto rounded-lg border bg-white py-1 shadow-lg">
          {results.map((m, i) => (
            <li
              key={`${m.name}-${i}`}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === highlight}
              onMouseEnter={() => setHighlight(i)}
              // Picked on press, before the field loses focus and closes the list.
              onMouseDown={(e) => {
                e.preventDefault();
                pick(m);
              }}
              className={`cursor-pointer px-3 py-2 text-sm ${i === highlight ? 'bg-primary/10' : ''}`}
            >
              <span className="block font-semibold text-foreground">{m.name}</span>
              <span className="mt-0.5 inline-block rounded bg-secondary px-1.5 py-0.5 text-xs text-muted-foreground">
                {m.category} · {m.dosages.join(', ')}
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
