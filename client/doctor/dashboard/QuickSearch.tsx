import { LoaderCircle, Search } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiClient';
import { genderLetter, type Patient } from '../../records';

export const SEARCH_PAUSE_MS = 400;
const RESULT_LIMIT = 5;

/** Finds a patient by name or phone once typing pauses; answers to older texts are dropped. */
export function QuickSearch({ onOpenHistory, onConsult }: { onOpenHistory: (id: string) => void; onConsult: (id: string) => void }) {
  const [text, setText] = useState('');
  const [results, setResults] = useState<Patient[]>([]);
  const [searching, setSearching] = useState(false);
  const latest = useRef('');

  const change = (next: string) => {
    latest.current = next;
    setText(next);
    if (!next.trim()) {
      setResults([]);
      setSearching(false);
    }
  };

  useEffect(() => {
    if (!text.trim()) return;
    const asked = text;
    const timer = setTimeout(() => {
      setSearching(true);
      api
        .get<Patient[]>('/patients', { query: { search: asked.trim() } })
        .then(({ data }) => {
          if (latest.current !== asked) return;
          setResults(Array.isArray(data) ? data.slice(0, RESULT_LIMIT) : []);
        })
        .catch(() => {
          if (latest.current === asked) setResults([]);
        })
        .finally(() => {
          if (latest.current === asked) setSearching(false);
        });
    }, SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [text]);

  const pick = (go: (id: string) => void, id: string) => {
    change('');
    go(id);
  };

  return (
    <div data-tour="patient-search" className="relative">
      <Search className="pointer-events-none absolute left-3 top-3 h-4 w-4 text-muted-foreground" aria-hidden="true" />
      <input
        type="search"
        value={text}
        onChange={(e) => change(e.target.value)}
        placeholder="Quick search patient by name or phone..."
        aria-label="Quick search patient by name or phone"
        className="h-10 w-full rounded-lg border border-input bg-white pl-9 pr-3 text-sm outline-none transition focus:border-primary focus:ring-4 focus:ring-primary/15"
      />
      {searching && (
        <p className="absolute right-3 top-2.5 flex items-center gap-1.5 text-xs text-muted-foreground">
          <LoaderCircle className="h-3.5 w-3.5 animate-spin" aria-hidden="true" />
          Searching...
        </p>
      )}
      {results.length > 0 && text.trim() && (
        <ul aria-label="Search results" className="absolute left-0 right-0 top-full z-20 mt-1 overflow-hidden rounded-xl border bg-popover shadow-lg">
          {results.map((p) => (
            <li key={p.id} className="flex items-center gap-2 border-b last:border-b-0">
              <button type="button" onClick={() => pick(onOpenHistory, p.id)} className="min-w-0 flex-1 px-3 py-2 text-left hover:bg-muted">
                <span className="block truncate text-sm font-medium text-foreground">{p.name}</span>
                <span className="block text-xs text-muted-foreground">
                  {p.phone} · {p.age}y · {genderLetter(p.gender)}
                </span>
              </button>
              <button
                type="button"
                onClick={() => pick(onConsult, p.id)}
                className="mr-2 rounded-lg bg-primary/10 px-2.5 py-1 text-xs font-semibold text-primary hover:bg-primary/20"
              >
                Consult
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
