import { ChevronDown } from 'lucide-react';
import { useId, useState, type ReactNode } from 'react';
import { inputClass } from '../../core/ui';
import { vitalsToSend, type Vitals } from '../../records';
import { INVESTIGATIONS, STANDARD_FINDINGS, VITAL_INPUTS, appendFinding, toggleInvestigation } from './findings';

export const areaClass =
  'w-full rounded-lg border border-input bg-white px-3.5 py-2.5 text-sm text-foreground shadow-xs outline-none transition placeholder:text-muted-foreground/70 focus:border-primary focus:ring-4 focus:ring-primary/15';
const chipClass = 'rounded-full border px-2.5 py-1 text-xs font-medium transition';

/** A box with a header button that opens and closes it; closed at first. */
function Collapsible({ title, status, children }: { title: string; status?: ReactNode; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const bodyId = useId();
  return (
    <div className="rounded-lg border">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={bodyId}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center justify-between gap-2 px-3.5 py-2.5 text-left text-sm font-semibold text-foreground hover:bg-secondary/40"
      >
        <span className="flex items-center gap-2">
          {title}
          {status}
        </span>
        <ChevronDown className={`h-4 w-4 text-muted-foreground transition ${open ? 'rotate-180' : ''}`} aria-hidden="true" />
      </button>
      {open && (
        <div id={bodyId} className="border-t p-3.5">
          {children}
        </div>
      )}
    </div>
  );
}

const filledBadge = <span className="rounded-full bg-emerald-100 px-2 py-0.5 text-xs font-semibold text-emerald-700">Filled</span>;

export function VitalsSection({ vitals, onChange }: { vitals: Vitals; onChange: (v: Vitals) => void }) {
  return (
    <Collapsible title="Vital Signs" status={vitalsToSend(vitals) ? filledBadge : undefined}>
      <div className="grid grid-cols-2 gap-3 md:grid-cols-3">
        {VITAL_INPUTS.map(({ key, label, placeholder, numeric }) => (
          <div key={key} className="space-y-1">
            <label htmlFor={`vital-${key}`} className="text-xs font-medium text-muted-foreground">
              {label}
            </label>
            <input
              id={`vital-${key}`}
              type={numeric ? 'number' : 'text'}
              inputMode={numeric ? 'numeric' : undefined}
              value={vitals[key]}
              placeholder={placeholder}
              onChange={(e) => onChange({ ...vitals, [key]: e.target.value })}
              className={inputClass}
            />
          </div>
        ))}
      </div>
    </Collapsible>
  );
}

export function ExaminationSection({ text, onChange }: { text: string; onChange: (t: string) => void }) {
  return (
    <Collapsible title="Examination Findings" status={text.trim() ? filledBadge : undefined}>
      <label htmlFor="examination" className="sr-only">
        Examination findings
      </label>
      <textarea
        id="examination"
        rows={3}
        value={text}
        placeholder="General appearance, systemic examination findings..."
        onChange={(e) => onChange(e.target.value)}
        className={areaClass}
      />
      <div className="mt-2 flex flex-wrap gap-1.5">
        {STANDARD_FINDINGS.map((f) => (
          <button key={f} type="button" onClick={() => onChange(appendFinding(text, f))} className={`${chipClass} bg-white hover:border-primary/50 hover:bg-secondary`}>
            {f}
          </button>
        ))}
      </div>
    </Collapsible>
  );
}

export function InvestigationsSection({ selected, onChange }: { selected: readonly string[]; onChange: (s: string[]) => void }) {
  const count =
    selected.length > 0 ? (
      <span className="rounded-full bg-primary/10 px-2 py-0.5 text-xs font-semibold text-primary" aria-label={`${selected.length} selected`}>
        {selected.length}
      </span>
    ) : undefined;
  return (
    <Collapsible title="Investigations" status={count}>
      <div className="flex flex-wrap gap-1.5">
        {INVESTIGATIONS.map((t) => {
          const on = selected.includes(t);
          return (
            <button
              key={t}
              type="button"
              aria-pressed={on}
              onClick={() => onChange(toggleInvestigation(selected, t))}
              className={`${chipClass} ${on ? 'border-primary bg-primary text-primary-foreground' : 'bg-white hover:border-primary/50 hover:bg-secondary'}`}
            >
              {t}
            </button>
          );
        })}
      </div>
      {selected.length > 0 && <p className="mt-2 text-xs text-muted-foreground">Selected: {selected.join(', ')}</p>}
    </Collapsible>
  );
}
