import { ArrowLeft, CalendarClock, ClipboardList, Stethoscope, UserRound } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router';
import { api, errorText } from '../core/apiClient';
import { Card, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { formatDoctor, formatPatientPhone, medicineLine, showsPrescriptionText, type Consultation, type Patient } from '../records';
import { followUpLabel, localDate, localTime } from './patients';

const rupees = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 2 });

function Detail({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <dt className="text-xs font-medium uppercase tracking-wide text-muted-foreground">{label}</dt>
      <dd className="mt-0.5 text-sm text-foreground">{children}</dd>
    </div>
  );
}

function Section({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <h4 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{label}</h4>
      <div className="mt-1 text-sm text-foreground">{children}</div>
    </div>
  );
}

function ConsultationCard({ c }: { c: Consultation }) {
  const medicines = c.medicines ?? [];
  const advice = c.advice?.trim() ? c.advice : c.notes;
  const doctor = c.doctorName ?? c.doctor?.name;
  return (
    <article aria-label={`Consultation of ${localDate(c.createdAt)}`} className="space-y-3 rounded-xl border bg-card p-4 shadow-xs">
      <header className="flex flex-wrap items-center justify-between gap-2">
        <p className="font-semibold text-foreground">
          {localDate(c.createdAt)} at {localTime(c.createdAt)}
        </p>
        <span className="rounded-full bg-secondary px-2.5 py-0.5 text-xs font-semibold text-secondary-foreground">Fee: ₹{rupees.format(c.consultationFee ?? 0)}</span>
      </header>
      <Section label="Diagnosis">{c.diagnosis || '—'}</Section>
      {medicines.length > 0 && (
        <Section label="Medicines">
          <ul className="list-disc space-y-0.5 pl-5">
            {medicines.map((m, i) => (
              <li key={i}>{medicineLine(m)}</li>
            ))}
          </ul>
        </Section>
      )}
      {showsPrescriptionText(c) && (
        <Section label="Prescription">
          <p className="whitespace-pre-line">{c.prescriptionText}</p>
        </Section>
      )}
      {advice?.trim() && (
        <Section label="Advice">
          <p className="whitespace-pre-line">{advice}</p>
        </Section>
      )}
      {c.advice?.trim() && c.notes?.trim() && (
        <Section label="Doctor Notes">
          <p className="whitespace-pre-line">{c.notes}</p>
        </Section>
      )}
      {(c.followUpDate || doctor) && (
        <footer className="flex flex-wrap items-center gap-3 text-xs">
          {c.followUpDate && (
            <span className="inline-flex items-center gap-1 rounded-full bg-amber-100 px-2.5 py-0.5 font-semibold text-amber-800">
              <CalendarClock className="h-3.5 w-3.5" aria-hidden="true" />
              Follow-up: {followUpLabel(c.followUpDate)}
            </span>
          )}
          {doctor && <span className="text-muted-foreground">By: {formatDoctor(doctor)}</span>}
        </footer>
      )}
    </article>
  );
}

export default function HistoryPage() {
  const { patientId = '' } = useParams();
  // A new patient id starts afresh, without the previous patient's record on screen.
  return <PatientHistory key={patientId} patientId={patientId} />;
}

function PatientHistory({ patientId }: { patientId: string }) {
  const navigate = useNavigate();
  const [patient, setPatient] = useState<Patient | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    api
      .get<Patient>(`/patients/${encodeURIComponent(patientId)}`)
      .then(({ data }) => {
        if (alive) setPatient(data);
      })
      .catch((err: unknown) => {
        if (alive) setError(errorText(err, 'Failed to load patient data'));
      });
    return () => {
      alive = false;
    };
  }, [patientId]);

  const back = (
    <button type="button" className={secondaryButtonClass} onClick={() => void navigate(-1)}>
      <ArrowLeft className="h-4 w-4" aria-hidden="true" />
      Back
    </button>
  );

  if (error) {
    return (
      <section className="mx-auto max-w-4xl space-y-4">
        {back}
        <p role="alert" className="text-sm text-red-700">
          {error}
        </p>
      </section>
    );
  }
  if (!patient) {
    return (
      <p role="status" className="py-20 text-center text-muted-foreground">
        Loading...
      </p>
    );
  }

  const consultations = patient.consultations ?? [];
  return (
    <section className="mx-auto max-w-4xl space-y-4">
      {back}
      <Card title="Patient Profile" icon={<UserRound className="h-5 w-5 text-primary" aria-hidden="true" />}>
        <dl className="grid grid-cols-2 gap-4 sm:grid-cols-4">
          <Detail label="Name">{patient.name}</Detail>
          <Detail label="Age">{patient.age} years</Detail>
          <Detail label="Gender">{patient.gender}</Detail>
          <Detail label="Phone">{formatPatientPhone(patient.phone)}</Detail>
        </dl>
        <div className="mt-4">
          <Detail label="Current Symptoms">{patient.symptoms || '—'}</Detail>
        </div>
        <button type="button" className={`${primaryButtonClass} mt-4`} onClick={() => void navigate(`/doctor/consultation/${encodeURIComponent(patient.id)}`)}>
          <Stethoscope className="h-4 w-4" aria-hidden="true" />
          New Consultation
        </button>
      </Card>
      <Card title={`Consultation History (${consultations.length})`} icon={<ClipboardList className="h-5 w-5 text-primary" aria-hidden="true" />}>
        {consultations.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">No previous consultations</p>
        ) : (
          <div className="space-y-3">
            {consultations.map((c) => (
              <ConsultationCard key={c.id} c={c} />
            ))}
          </div>
        )}
      </Card>
    </section>
  );
}
