import type { ReactNode } from 'react';
import { History, Pencil, UserRound } from 'lucide-react';
import { formatDoctor, formatPatientPhone, PatientAvatar, type LookupConsultation, type Patient } from '../records';
import { formatVisitDate, GENDER_OPTIONS, todayIso, type EditForm } from './registration';
import { Card, Field, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';

const SHOWN_VISITS = 3;

function genderWord(gender: string | null | undefined): string {
  return GENDER_OPTIONS.find((g) => g.value === gender)?.label ?? gender ?? '';
}

function Detail({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="min-w-0">
      <dt className="text-xs font-medium uppercase tracking-wide text-muted-foreground">{label}</dt>
      <dd className="truncate text-sm font-medium text-foreground">{children}</dd>
    </div>
  );
}

export function LastVisits({ consultations }: { consultations: LookupConsultation[] }) {
  if (consultations.length === 0) return null;
  const shown = consultations.slice(0, SHOWN_VISITS);
  return (
    <div className="mt-5 border-t pt-4">
      <h3 className="mb-2 flex items-center gap-2 text-sm font-semibold text-foreground">
        <History className="h-4 w-4 text-muted-foreground" aria-hidden="true" />
        {`Last ${shown.length} Visit(s)`}
      </h3>
      <ul className="space-y-2">
        {shown.map((c) => (
          <li key={c.id} className="rounded-lg bg-muted px-3 py-2 text-sm">
            <div className="flex flex-wrap items-center justify-between gap-x-3">
              <span className="font-medium text-foreground">{formatVisitDate(c.createdAt)}</span>
              <span className="text-muted-foreground">{formatDoctor(c.doctorName)}</span>
            </div>
            <p className="text-foreground/80">
              <span className="font-medium">Diagnosis:</span> {c.diagnosis}
            </p>
          </li>
        ))}
      </ul>
    </div>
  );
}

export interface PatientEditing {
  editing: boolean;
  saving: boolean;
  form: EditForm;
  onStart: () => void;
  onChange: (form: EditForm) => void;
  onSave: () => void;
  onCancel: () => void;
}

function EditPatientForm({ editing }: { editing: PatientEditing }) {
  const { form, saving } = editing;
  const set = <K extends keyof EditForm>(key: K, value: EditForm[K]) => editing.onChange({ ...form, [key]: value });
  return (
    <form
      aria-label="Edit patient"
      className="grid grid-cols-1 gap-4 sm:grid-cols-2"
      onSubmit={(e) => {
        e.preventDefault();
        editing.onSave();
      }}
    >
      <Field id="edit-name" label="Name">
        <input id="edit-name" required value={form.name} onChange={(e) => set('name', e.target.value)} className={inputClass} />
      </Field>
      <Field id="edit-age" label="Age">
        <input id="edit-age" type="number" required min={0} max={150} step={1} value={form.age} onChange={(e) => set('age', e.target.value)} className={inputClass} />
      </Field>
      <Field id="edit-gender" label="Gender">
        <select id="edit-gender" value={form.gender} onChange={(e) => set('gender', e.target.value as EditForm['gender'])} className={inputClass}>
          {GENDER_OPTIONS.map((g) => (
            <option key={g.value} value={g.value}>
              {g.label}
            </option>
          ))}
        </select>
      </Field>
      <Field id="edit-dob" label="Date of Birth">
        <input id="edit-dob" type="date" max={todayIso()} value={form.dob} onChange={(e) => set('dob', e.target.value)} className={inputClass} />
      </Field>
      <Field id="edit-height" label="Height (cm)">
        <input id="edit-height" type="number" min={0} max={300} step="any" placeholder="Optional" value={form.height} onChange={(e) => set('height', e.target.value)} className={inputClass} />
      </Field>
      <Field id="edit-weight" label="Weight (kg)">
        <input id="edit-weight" type="number" min={0} max={500} step="any" placeholder="Optional" value={form.weight} onChange={(e) => set('weight', e.target.value)} className={inputClass} />
      </Field>
      <div className="flex gap-2 sm:col-span-2">
        <button type="submit" disabled={saving} className={`${primaryButtonClass} h-10`}>
          {saving ? 'Saving...' : 'Save'}
        </button>
        <button type="button" onClick={editing.onCancel} className={secondaryButtonClass}>
          Cancel
        </button>
      </div>
    </form>
  );
}

/**
 * The patient found by the lookup. The staff page shows the full record and
 * lets it be corrected; the assistant page shows the essentials only.
 */
export function ReturningPatientCard({
  patient,
  consultations,
  full,
  editing,
}: {
  patient: Patient;
  consultations: LookupConsultation[];
  full: boolean;
  editing?: PatientEditing;
}) {
  const has = (v: unknown) => v !== null && v !== undefined && v !== '';
  return (
    <Card
      title="Returning Patient Found"
      icon={<UserRound className="h-5 w-5 text-success" aria-hidden="true" />}
      aside={
        editing && !editing.editing ? (
          <button type="button" onClick={editing.onStart} className={secondaryButtonClass}>
            <Pencil className="h-4 w-4" aria-hidden="true" />
            Edit
          </button>
        ) : undefined
      }
      className="border-success/40 bg-success-light/40"
    >
      {editing?.editing ? (
        <EditPatientForm editing={editing} />
      ) : (
        <div className="flex items-start gap-4">
          <PatientAvatar name={patient.name} size="lg" />
          <dl className="grid flex-1 grid-cols-2 gap-x-4 gap-y-3 sm:grid-cols-3">
            <Detail label="Name">{patient.name}</Detail>
            <Detail label="Age">{patient.age}</Detail>
            <Detail label="Gender">{genderWord(patient.gender)}</Detail>
            <Detail label="Phone">{formatPatientPhone(patient.phone)}</Detail>
            {full && has(patient.dob) && <Detail label="Date of Birth">{patient.dob}</Detail>}
            {full && has(patient.height) && <Detail label="Height">{`${patient.height} cm`}</Detail>}
            {full && has(patient.weight) && <Detail label="Weight">{`${patient.weight} kg`}</Detail>}
          </dl>
        </div>
      )}
      <LastVisits consultations={consultations} />
    </Card>
  );
}
