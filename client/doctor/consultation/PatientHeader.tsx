import { TriangleAlert } from 'lucide-react';
import { PatientAvatar, dobLabel, formatPatientPhone, type Patient } from '../../records';

/** Who is being seen: name, age and gender, phone, allergies and today's complaint. */
export function PatientHeader({ patient, symptoms }: { patient: Patient; symptoms: string }) {
  const allergies = (patient.allergies ?? []).filter((a) => a.trim() !== '');
  const dob = dobLabel(patient.dob);
  return (
    <section aria-label="Patient" className="rounded-xl border bg-card p-4 shadow-sm sm:p-5">
      <div className="flex flex-wrap items-center gap-4">
        <PatientAvatar name={patient.name} size="lg" />
        <div className="min-w-0 flex-1 space-y-1.5">
          <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{patient.name}</h1>
          <div className="flex flex-wrap items-center gap-2 text-sm text-muted-foreground">
            <span className="rounded-full bg-secondary px-2.5 py-0.5 font-medium text-secondary-foreground">
              {patient.age}y · {patient.gender}
              {dob && ` · ${dob}`}
            </span>
            {patient.phone && <span>{formatPatientPhone(patient.phone)}</span>}
            {allergies.map((a) => (
              <span key={a} className="inline-flex items-center gap-1 rounded-full bg-red-100 px-2.5 py-0.5 text-xs font-semibold text-red-700">
                <TriangleAlert className="h-3.5 w-3.5" aria-hidden="true" />
                <span className="sr-only">Allergy: </span>
                {a}
              </span>
            ))}
          </div>
        </div>
      </div>
      {symptoms && (
        <p className="mt-3 rounded-lg bg-amber-50 px-3 py-2 text-sm text-amber-900">
          <span className="font-semibold">Symptoms:</span> {symptoms}
        </p>
      )}
    </section>
  );
}
