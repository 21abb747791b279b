import { ANALYTICS_PERIODS, type AnalyticsPeriod } from './analytics';

/** The three period buttons; the chosen one is drawn filled. */
export function AnalyticsPeriodPicker({ value, onChange }: { value: AnalyticsPeriod; onChange: (period: AnalyticsPeriod) => void }) {
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label="Period">
      {ANALYTICS_PERIODS.map(({ period, label }) => (
        <button
          key={period}
          type="button"
          aria-pressed={value === period}
          onClick={() => onChange(period)}
          className={`h-9 rounded-lg px-3.5 text-sm font-medium transition ${
            value === period ? 'bg-primary text-primary-foreground shadow-sm' : 'border border-input bg-white text-foreground hover:bg-secondary'
          }`}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
