import { CircleCheck, LayoutDashboard } from 'lucide-react';
import { useNavigate } from 'react-router';
import { primaryButtonClass } from '../../core/ui';
import type { Patient } from '../../records';

/** What replaces the form once the consultation is saved; the prescription's delivery shows here. */
export function SavedView({ consultationId, patient }: { consultationId: string; patient: Patient }) {
  const navigate = useNavigate();
  return (
    <section aria-labelledby="saved-title" data-consultation={consultationId} className="mx-auto max-w-2xl space-y-4 rounded-xl border bg-card p-6 text-center shadow-sm">
      <span className="mx-auto flex h-14 w-14 items-center justify-center rounded-full bg-emerald-100">
        <CircleCheck className="h-8 w-8 text-emerald-600" aria-hidden="true" />
      </span>
      <h1 id="saved-title" className="font-heading text-xl font-bold text-foreground">
        Consultation Saved
      </h1>
      <p className="text-sm text-muted-foreground">{patient.name}'s visit is complete. The front desk has been asked to collect the fee.</p>
      <button type="button" onClick={() => void navigate('/doctor/dashboard')} className={`${primaryButtonClass} mx-auto`}>
        <LayoutDashboard className="h-4 w-4" aria-hidden="true" />
        Back to Dashboard
      </button>
    </section>
  );
}
