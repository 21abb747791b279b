import { Search, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiClient';
import { MAX_MANUFACTURERS } from './doctorPreferences';

const SEARCH_DELAY_MS = 250;

export function ManufacturerPicker({ chosen, sponsored, onChange }: { chosen: string[]; sponsored: boolean; onChange: (list: string[]) => void }) {
  const [typed, setTyped] = useState('');
  const [results, setResults] = useState<string[]>([]);
  const [open, setOpen] = useState(false);
  const [full, setFull] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const latest = useRef(0);
  useEffect(() => () => clearTimeout(timer.current), []);
  // Names already chosen are left out, also when the list came back before a pick.
  const shown = results.filter((n) => !chosen.includes(n));

  const search = (text: string) => {
    setTyped(text);
    clearTimeout(timer.current);
    const mine = ++latest.current;
    const q = text.trim();
    if (q.length < 2) {
      setOpen(false);
      return;
    }
    timer.current = setTimeout(() => {
      api.get<string[]>('/medicines/manufacturers', { query: { q } }).then(
        ({ data }) => {
          if (mine !== latest.current) return;
          const names = Array.isArray(data) ? data : [];
          setResults(names);
          setOpen(names.some((n) => !chosen.includes(n)));
        },
        () => mine === latest.current && setOpen(false),
      );
    }, SEARCH_DELAY_MS);
  };

  useEffect(() => {
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, []);

  const pick = (name: string) => {
    if (chosen.length >= MAX_MANUFACTURERS) {
      setFull(true);
      return;
    }
    setFull(false);
    onChange([...chosen, name]);
    search('');
    setResults([]);
  };

  return (
    <div className="space-y-3">
      <p className="text-sm text-muted-foreground">
        Add pharmaceutical companies whose brands you prefer. Their medicines will appear first in search and AI suggestions.
        {sponsored && " Your pharma partner's brands are prioritized automatically; your personal preferences apply to remaining medicines."}
      </p>
      <div ref={box} className="relative">
        <Search className="pointer-events-none absolute left-3 top-3.5 h-4 w-4 text-muted-foreground" aria-hidden="true" />
        <input className="h-11 w-full rounded-lg border border-input bg-white pl-9 pr-3.5 text-sm outline-none focus:border-primary focus:ring-4 focus:ring-primary/15"
          aria-label="Search manufacturer" placeholder="Search manufacturer (e.g. Cipla, Sun Pharma...)" value={typed}
          onChange={(e) => search(e.target.value)} onFocus={() => shown.length > 0 && typed.trim().length >= 2 && setOpen(true)} />
        {open && shown.length > 0 && (
          <ul role="listbox" aria-label="Manufacturers" className="absolute z-20 mt-1 max-h-56 w-full overflow-auto rounded-lg border bg-popover py-1 shadow-lg">
            {shown.map((name) => (
              <li key={name} role="option" aria-selected={false}>
                <button type="button" className="w-full px-3 py-2 text-left text-sm hover:bg-secondary" onClick={() => pick(name)}>{name}</button>
              </li>
            ))}
          </ul>
        )}
      </div>
      {full && <p className="text-sm text-destructive" role="alert">Maximum 10 manufacturers allowed.</p>}
      {chosen.length > 0 && (
        <div className="flex flex-wrap gap-2">
          {chosen.map((name) => (
            <span key={name} className="inline-flex items-center gap-1 rounded-md bg-teal-light px-2.5 py-1 text-sm text-teal">
              {name}
              <button type="button" aria-label={`Remove ${name}`} className="rounded hover:bg-black/5" onClick={() => { setFull(false); onChange(chosen.filter((c) => c !== name)); }}>
                <X className="h-3.5 w-3.5" aria-hidden="true" />
              </button>
            </span>
          ))}
        </div>
      )}
      <p className="text-xs text-muted-foreground">Medicines from these manufacturers will be prioritized in autocomplete and AI-generated prescriptions.</p>
    </div>
  );
}
