import { GENDER_OPTIONS, todayIso, type RegistrationForm } from './registration';
import { Field, inputClass } from '../core/ui';

/** Name, age, gender and email of a new patient; the staff page also asks the date of birth. */
export function NewPatientFields({
  form,
  onChange,
  withDob,
  emailPlaceholder,
}: {
  form: RegistrationForm;
  onChange: (fields: Partial<RegistrationForm>) => void;
  withDob: boolean;
  emailPlaceholder: string;
}) {
  return (
    <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
      <Field id="register-name" label="Patient Name">
        <input id="register-name" required autoComplete="off" value={form.name} onChange={(e) => onChange({ name: e.target.value })} className={inputClass} />
      </Field>
      <Field id="register-age" label="Age">
        <input
          id="register-age"
          type="number"
          required
          min={0}
          max={150}
          step={1}
          inputMode="numeric"
          value={form.age}
          onChange={(e) => onChange({ age: e.target.value })}
          className={inputClass}
        />
      </Field>
      {withDob && (
        <Field id="register-dob" label="Date of Birth">
          <input id="register-dob" type="date" max={todayIso()} value={form.dob} onChange={(e) => onChange({ dob: e.target.value })} className={inputClass} />
        </Field>
      )}
      <Field id="register-gender" label="Gender">
        <select
          id="register-gender"
          value={form.gender}
          onChange={(e) => onChange({ gender: e.target.value as RegistrationForm['gender'] })}
          className={inputClass}
        >
          {GENDER_OPTIONS.map((g) => (
            <option key={g.value} value={g.value}>
              {g.label}
            </option>
          ))}
        </select>
      </Field>
      <div className="sm:col-span-2">
        <Field id="register-email" label="Email (Optional)">
          <input
            id="register-email"
            type="email"
            autoComplete="off"
            placeholder={emailPlaceholder}
            value={form.email}
            onChange={(e) => onChange({ email: e.target.value })}
            className={inputClass}
          />
        </Field>
      </div>
    </div>
  );
}
