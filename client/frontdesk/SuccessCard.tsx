import { CircleCheck, RotateCcw } from 'lucide-react';
import { formatDoctor, tokenLabel } from '../records';
import { primaryButtonClass } from '../core/ui';

export interface Outcome {
  tokenNumber: number;
  patientName: string;
}

export function SuccessCard({ outcome, doctorName, onAnother }: { outcome: Outcome; doctorName?: string; onAnother: () => void }) {
  return (
    <section role="status" className="mx-auto max-w-md rounded-2xl border border-success/30 bg-card p-8 text-center shadow-sm">
      <CircleCheck className="mx-auto h-14 w-14 text-success" aria-hidden="true" />
      <h2 className="mt-4 font-heading text-xl font-semibold text-foreground">Patient Registered Successfully!</h2>
      <p className="mt-5 font-heading text-5xl font-bold tracking-tight text-primary">{tokenLabel(outcome.tokenNumber)}</p>
      <p className="mt-3 text-lg font-medium text-foreground">{outcome.patientName}</p>
      {doctorName && <p className="mt-1 text-sm text-muted-foreground">{`Doctor: ${formatDoctor(doctorName)}`}</p>}
      <button type="button" onClick={onAnother} className={`${primaryButtonClass} mt-8 w-full`}>
        <RotateCcw className="h-4 w-4" aria-hidden="true" />
        Register Another
      </button>
    </section>
  );
}
