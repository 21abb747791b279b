import { LoaderCircle, RefreshCw, Sparkles, TriangleAlert } from 'lucide-react';
import { confidenceBand, type ConfidenceTone } from './assistant';
import type { SuggestionState } from './useDiagnosisSuggestion';

const toneText: Record<ConfidenceTone, string> = { high: 'text-success', medium: 'text-warm-amber', low: 'text-destructive' };
const toneBar: Record<ConfidenceTone, string> = { high: 'bg-success', medium: 'bg-warm-amber', low: 'bg-destructive' };

function Confidence({ value }: { value: number }) {
  const { tone, label } = confidenceBand(value);
  const percent = Math.max(0, Math.min(100, value));
  return (
    <div className="flex flex-wrap items-center gap-3 text-sm">
      <span className="font-medium text-foreground">AI Confidence:</span>
      <div
        role="meter"
        aria-label="AI confidence"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        className="h-2 w-40 overflow-hidden rounded-full bg-muted"
      >
        <div className={`h-full rounded-full ${toneBar[tone]}`} style={{ width: `${percent}%` }} />
      </div>
      <span className={`font-semibold ${toneText[tone]}`}>{value}%</span>
      <span className={`font-medium ${toneText[tone]}`}>{label}</span>
    </div>
  );
}

/** The card above the form: the suggestion button and, once applied, its confidence and warnings. */
export function DiagnosisSuggestion({ suggestion, hasSymptoms }: { suggestion: SuggestionState; hasSymptoms: boolean }) {
  const { running, applied, confidence, warnings, run } = suggestion;
  return (
    <section aria-labelledby="suggestion-title" className="rounded-xl border border-primary/20 bg-medical-blue-light/60 p-4 shadow-sm sm:p-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div>
          <h2 id="suggestion-title" className="flex items-center gap-2 font-heading text-base font-semibold text-foreground">
            <Sparkles className="h-5 w-5 text-primary" aria-hidden="true" />
            AI-Powered Diagnosis &amp; Prescription
          </h2>
          <p className="mt-0.5 text-sm text-muted-foreground">Get AI-suggested diagnosis and medicines based on patient symptoms</p>
        </div>
        <button
          type="button"
          disabled={running || !hasSymptoms}
          onClick={() => run(applied)}
          className="inline-flex h-10 items-center justify-center gap-2 rounded-lg bg-primary px-4 text-sm font-semibold text-primary-foreground shadow-sm transition hover:bg-primary/90 disabled:cursor-not-allowed disabled:opacity-60"
        >
          {running ? (
            <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />
          ) : applied ? (
            <RefreshCw className="h-4 w-4" aria-hidden="true" />
          ) : (
            <Sparkles className="h-4 w-4" aria-hidden="true" />
          )}
          {running ? 'Analyzing...' : applied ? 'Regenerate' : 'Get AI Suggestion'}
        </button>
      </div>
      {applied && (
        <div className="mt-4 space-y-2 border-t border-primary/10 pt-3" aria-live="polite">
          {confidence !== null && <Confidence value={confidence} />}
          {warnings.map((w, i) => (
            <p key={i} className="flex gap-2 rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
              <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-label="Warning" />
              <span>{w}</span>
            </p>
          ))}
          <p className="text-xs text-muted-foreground">AI suggestions are advisory only. You bear full responsibility for all medical decisions.</p>
        </div>
      )}
    </section>
  );
}

/** The diagnosis row's button: medicines and advice for the diagnosis as written. */
export function RegenerateForDiagnosis({ suggestion, hasSymptoms }: { suggestion: SuggestionState; hasSymptoms: boolean }) {
  return (
    <button
      type="button"
      disabled={suggestion.running || !hasSymptoms}
      onClick={() => suggestion.run(true)}
      className="inline-flex items-center gap-1.5 rounded-md px-2 py-1 text-xs font-medium text-primary hover:bg-primary/10 disabled:cursor-not-allowed disabled:opacity-60"
    >
      <RefreshCw className={`h-3.5 w-3.5 ${suggestion.running ? 'animate-spin' : ''}`} aria-hidden="true" />
      Regenerate Medicines for this Diagnosis
    </button>
  );
}
