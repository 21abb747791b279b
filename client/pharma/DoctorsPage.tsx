import { UserPlus } from 'lucide-react';
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { api, errorText } from '../core/apiClient';
import { ErrorAlert, Field, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { EMPTY_ONBOARDING, onboardingBody, QUALIFICATIONS, type OnboardingForm, type PharmaDoctor } from './fieldWork';

type TextField = Exclude<keyof OnboardingForm, 'doctorQualification'>;

export default function PharmaDoctorsPage() {
  const [doctors, setDoctors] = useState<PharmaDoctor[] | null>(null);
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState<OnboardingForm>(EMPTY_ONBOARDING);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const load = useCallback(() => {
    api.get<PharmaDoctor[]>('/pharma/doctors').then(
      (res) => setDoctors(Array.isArray(res.data) ? res.data : []),
      () => setDoctors((d) => d ?? []),
    );
  }, []);
  useEffect(load, [load]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError('');
    try {
      await api.post('/pharma/clinics', onboardingBody(form));
      setOpen(false);
      setForm(EMPTY_ONBOARDING);
      load();
    } catch (err) {
      setError(errorText(err, 'Failed to onboard doctor'));
    } finally {
      setBusy(false);
    }
  };

  const deactivate = async (d: PharmaDoctor) => {
    if (!d.id || !window.confirm('Deactivate this doctor? They will lose pharma sponsorship.')) return;
    try {
      await api.patch(`/pharma/doctors/${encodeURIComponent(d.id)}/deactivate`);
      load();
    } catch {
      // A failed deactivation leaves the list as it was.
    }
  };

  const text = (key: TextField, label: string, required = false, type = 'text') => (
    <Field id={`onboard-${key}`} label={label}>
      <input id={`onboard-${key}`} type={type} required={required} className={inputClass} value={form[key]} onChange={(e) => setForm({ ...form, [key]: e.target.value })} />
    </Field>
  );

  return (
    <section className="mx-auto max-w-5xl space-y-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{doctors === null ? 'Doctors' : `Doctors (${doctors.length})`}</h1>
        <button type="button" className={open ? secondaryButtonClass : primaryButtonClass} onClick={() => setOpen(!open)}>
          {open ? (
            'Cancel'
          ) : (
            <>
              <UserPlus className="h-4 w-4" aria-hidden="true" /> Add Doctor
            </>
          )}
        </button>
      </div>

      {open && (
        <form className="space-y-5 rounded-xl border bg-card p-4 shadow-sm sm:p-6" aria-label="Onboard a doctor" onSubmit={(e) => void submit(e)}>
          {error && <ErrorAlert>{error}</ErrorAlert>}
          <fieldset className="space-y-4">
            <legend className="mb-2 font-heading text-base font-semibold text-foreground">Step 1: Clinic Information</legend>
            <div className="grid gap-4 sm:grid-cols-2">
              {text('clinicName', 'Clinic Name *', true)}
              {text('clinicPhone', 'Clinic Phone *', true, 'tel')}
              {text('clinicEmail', 'Clinic Email *', true, 'email')}
              {text('clinicPincode', 'Pincode *', true)}
              {text('clinicAddress', 'Address *', true)}
              {text('clinicCity', 'City *', true)}
              {text('clinicState', 'State *', true)}
              {text('clinicDistrict', 'District')}
            </div>
          </fieldset>
          <fieldset className="space-y-4">
            <legend className="mb-2 font-heading text-base font-semibold text-foreground">Step 2: Doctor Information</legend>
            <div className="grid gap-4 sm:grid-cols-2">
              {text('doctorName', 'Doctor Name *', true)}
              {text('doctorEmail', 'Doctor Email *', true, 'email')}
              {text('doctorPhone', 'Doctor Phone', false, 'tel')}
              <Field id="onboard-doctorQualification" label="Qualification">
                <select id="onboard-doctorQualification" className={inputClass} value={form.doctorQualification} onChange={(e) => setForm({ ...form, doctorQualification: e.target.value })}>
                  <option value="">Select...</option>
                  {QUALIFICATIONS.map((q) => (
                    <option key={q} value={q}>
                      {q}
                    </option>
                  ))}
                </select>
              </Field>
              {text('doctorDegree', 'Degree (e.g., MBBS, MD Medicine)')}
            </div>
          </fieldset>
          <button type="submit" className={primaryButtonClass} disabled={busy}>
            {busy ? 'Creating...' : 'Onboard Doctor'}
          </button>
        </form>
      )}

      <div className="overflow-x-auto rounded-xl border bg-card shadow-sm">
        {doctors === null ? (
          <div className="space-y-3 p-4" aria-label="Loading doctors">
            {[0, 1, 2].map((i) => (
              <div key={i} className="h-10 animate-pulse rounded-lg bg-muted" />
            ))}
          </div>
        ) : (
          <table className="w-full text-left text-sm">
            <thead className="border-b bg-muted/50 text-xs uppercase text-muted-foreground">
              <tr>
                <th className="px-4 py-3 font-semibold">Doctor</th>
                <th className="hidden px-4 py-3 font-semibold md:table-cell">Email</th>
                <th className="px-4 py-3 font-semibold">Qualification</th>
                <th className="px-4 py-3 font-semibold">Status</th>
                <th className="px-4 py-3 font-semibold">Actions</th>
              </tr>
            </thead>
            <tbody>
              {doctors.length === 0 ? (
                <tr>
                  <td colSpan={5} className="p-8 text-center text-muted-foreground">
                    No doctors onboarded yet. Click "Add Doctor" to start.
                  </td>
                </tr>
              ) : (
                doctors.map((d, i) => (
                  <tr key={d.id ?? `row-${i}`} className="border-b last:border-0">
                    <td className="px-4 py-3">
                      <span className="font-medium text-foreground">{d.name}</span>
                      <span className="block text-xs text-muted-foreground md:hidden">{d.email}</span>
                    </td>
                    <td className="hidden px-4 py-3 text-muted-foreground md:table-cell">{d.email}</td>
                    <td className="px-4 py-3">{d.qualification || d.degree || '—'}</td>
                    <td className="px-4 py-3">
                      <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${d.isActive ? 'bg-emerald-100 text-emerald-800' : 'bg-red-100 text-red-800'}`}>{d.isActive ? 'Active' : 'Inactive'}</span>
                    </td>
                    <td className="px-4 py-3">
                      {d.isActive && (
                        <button type="button" className={`${secondaryButtonClass} h-8 border-red-200 text-xs text-red-700 hover:bg-red-50`} onClick={() => void deactivate(d)}>
                          Deactivate
                        </button>
                      )}
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        )}
      </div>
    </section>
  );
}
