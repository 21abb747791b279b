import { LoaderCircle, X } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { api, errorText } from '../../core/apiClient';
import { GENDERS, type Gender, type Patient, type PatientLookup } from '../../records';
import { PHONE_LENGTH, phoneInput, walkInSubmission } from './walkIn';

const inputClass =
  'h-10 w-full rounded-lg border border-input bg-white px-3 text-sm text-foreground outline-none transition placeholder:text-muted-foreground/70 focus:border-primary focus:ring-4 focus:ring-primary/15';
const GENDER_LABELS: Record<Gender, string> = { MALE: 'Male', FEMALE: 'Female', OTHER: 'Other' };

/** Registers a patient who walked straight in, then hands over the patient id for the consultation. */
export function WalkInDialog({ open, onClose, onRegistered }: {
  open: boolean;
  onClose: () => void;
  onRegistered: (patientId: string) => void;
}) {
  const ref = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) dialog.showModal();
    if (!open && dialog.open) dialog.close();
  }, [open]);

  return (
    <dialog
      ref={ref}
      aria-labelledby="walk-in-title"
      onCancel={(e) => {
        e.preventDefault();
        onClose();
      }}
      onClick={(e) => {
        // A click on the backdrop lands on the dialog element itself.
        if (e.target === e.currentTarget) onClose();
      }}
      className="m-auto w-[calc(100%-2rem)] max-w-md rounded-2xl border bg-card p-0 text-foreground shadow-xl backdrop:bg-black/40"
    >
      {/* Unmounted while closed, so closing resets every field. */}
      {open && <WalkInForm onClose={onClose} onRegistered={onRegistered} />}
    </dialog>
  );
}

function WalkInForm({ onClose, onRegistered }: { onClose: () => void; onRegistered: (patientId: string) => void }) {
  const [phone, setPhone] = useState('');
  const [lookedUp, setLookedUp] = useState(false);
  const [lookingUp, setLookingUp] = useState(false);
  const [returning, setReturning] = useState<Patient | null>(null);
  const [name, setName] = useState('');
  const [age, setAge] = useState('');
  const [gender, setGender] = useState<Gender>('MALE');
  const [symptoms, setSymptoms] = useState('');
  const [error, setError] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const lookupFor = useRef('');

  const lookUp = (asked: string) => {
    lookupFor.current = asked;
    setLookingUp(true);
    api
      .get<PatientLookup>('/patients/lookup', { query: { phone: asked } })
      .then(({ data }) => {
        if (lookupFor.current === asked) setReturning(data?.found && data.patient ? data.patient : null);
      })
      .catch(() => {
        if (lookupFor.current === asked) setReturning(null);
      })
      .finally(() => {
        if (lookupFor.current !== asked) return;
        setLookingUp(false);
        setLookedUp(true);
      });
  };

  const changePhone = (text: string) => {
    const next = phoneInput(text);
    setPhone(next);
    if (next.length < PHONE_LENGTH) {
      // A different number is being typed: the earlier answer no longer applies.
      lookupFor.current = '';
      setLookedUp(false);
      setLookingUp(false);
      setReturning(null);
    } else if (!lookedUp && !lookupFor.current) {
      lookUp(next);
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (submitting) return;
    setError('');
    const check = walkInSubmission({ phone, name, age, gender, symptoms, returning });
    if (!check.ok) {
      setError(check.error);
      return;
    }
    setSubmitting(true);
    try {
      const { data } = await api.post<{ id: string }>('/queue/walk-in', check.body);
      onClose();
      onRegistered(data.id);
    } catch (err) {
      setError(errorText(err, 'Registration failed'));
      setSubmitting(false);
    }
  };

  const showDetails = lookedUp && !returning;
  const showSymptoms = lookedUp || phone.length === 0;
  const disabled = submitting || phone.length < PHONE_LENGTH || (!returning && !name.trim());

  return (
    <form onSubmit={submit} className="space-y-4 p-6">
      <div className="flex items-center justify-between">
        <h2 id="walk-in-title" className="font-heading text-lg font-semibold">
          Walk-in Patient
        </h2>
        <button type="button" onClick={onClose} aria-label="Close" className="rounded-lg p-1.5 text-muted-foreground hover:bg-muted hover:text-foreground">
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>

      <div className="space-y-1.5">
        <label htmlFor="walk-in-phone" className="text-sm font-medium">
          Phone Number *
        </label>
        <div className="relative">
          <input
            id="walk-in-phone"
            type="tel"
            inputMode="numeric"
            autoComplete="off"
            autoFocus
            value={phone}
            onChange={(e) => changePhone(e.target.value)}
            placeholder="10-digit mobile number"
            className={inputClass}
          />
          {lookingUp && <LoaderCircle className="absolute right-3 top-3 h-4 w-4 animate-spin text-muted-foreground" aria-label="Looking up" />}
        </div>
      </div>

      {returning && (
        <p role="status" className="rounded-lg bg-teal-light px-3 py-2 text-sm text-teal">
          Returning patient: {returning.name}, {returning.age}y, {returning.gender}
        </p>
      )}

      {showDetails && (
        <>
          <div className="space-y-1.5">
            <label htmlFor="walk-in-name" className="text-sm font-medium">
              Name *
            </label>
            <input id="walk-in-name" value={name} onChange={(e) => setName(e.target.value)} placeholder="Patient name" className={inputClass} />
          </div>
          <div className="grid grid-cols-2 gap-3">
            <div className="space-y-1.5">
              <label htmlFor="walk-in-age" className="text-sm font-medium">
                Age *
              </label>
              <input
                id="walk-in-age"
                type="number"
                min={0}
                max={150}
                value={age}
                onChange={(e) => setAge(e.target.value)}
                placeholder="Age"
                className={inputClass}
              />
            </div>
            <div className="space-y-1.5">
              <label htmlFor="walk-in-gender" className="text-sm font-medium">
                Gender *
              </label>
              <select id="walk-in-gender" value={gender} onChange={(e) => setGender(e.target.value as Gender)} className={inputClass}>
                {GENDERS.map((g) => (
                  <option key={g} value={g}>
                    {GENDER_LABELS[g]}
                  </option>
                ))}
              </select>
            </div>
          </div>
        </>
      )}

      {showSymptoms && (
        <div className="space-y-1.5">
          <label htmlFor="walk-in-symptoms" className="text-sm font-medium">
            Symptoms / Reason *
          </label>
          <textarea
            id="walk-in-symptoms"
            rows={2}
            value={symptoms}
            onChange={(e) => setSymptoms(e.target.value)}
            placeholder="e.g. Fever, headache, body pain..."
            className={`${inputClass} h-auto py-2`}
          />
        </div>
      )}

      {error && (
        <p role="alert" className="rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
          {error}
        </p>
      )}

      <button
        type="submit"
        disabled={disabled}
        className="inline-flex h-10 w-full items-center justify-center gap-2 rounded-lg bg-primary text-sm font-semibold text-primary-foreground hover:bg-primary/90 disabled:cursor-not-allowed disabled:opacity-60"
      >
        {submitting && <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />}
        {submitting ? 'Registering...' : 'Register & Start Consultation'}
      </button>
    </form>
  );
}
