import { useCallback, useRef, useState, type FormEvent } from 'react';
import { ClipboardList, LoaderCircle, UserPlus } from 'lucide-react';
import { errorText } from '../core/apiClient';
import { NewPatientFields } from './NewPatientFields';
import { AssistantPhoneStep } from './PhoneStep';
import { ReportAttachments } from './ReportAttachments';
import { ReturningPatientCard } from './ReturningPatientCard';
import { SuccessCard, type Outcome } from './SuccessCard';
import { SymptomsField } from './SymptomsField';
import { emptyForm, formFromPatient, lookupResult, patientBody, type LookupState, type RegistrationForm } from './registration';
import { addToQueue, createPatient, lookupPatient, uploadReport } from './registrationApi';
import { Card, ErrorAlert, PageHeading, primaryButtonClass } from '../core/ui';

/**
 * The assistant workspace's shorter registration: the lookup waits for
 * "Search", no doctor is chosen, and reports are uploaded before the patient
 * is queued, so a failed upload issues no token.
 */
export default function AssistantRegisterPage() {
  const [phone, setPhone] = useState('');
  const [lookup, setLookup] = useState<LookupState>({ status: 'idle' });
  const [lookupError, setLookupError] = useState<string | null>(null);
  const lookupSeq = useRef(0);
  const [form, setForm] = useState<RegistrationForm>(emptyForm);
  const [files, setFiles] = useState<File[]>([]);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [registering, setRegistering] = useState(false);

  const updateForm = useCallback((fields: Partial<RegistrationForm>) => setForm((f) => ({ ...f, ...fields })), []);

  const search = async () => {
    const seq = ++lookupSeq.current;
    setLookupError(null);
    setError(null);
    setLookup({ status: 'loading' });
    try {
      const reply = await lookupPatient(phone);
      if (seq !== lookupSeq.current) return;
      const result = lookupResult(reply);
      setForm(result.status === 'done' && result.patient ? formFromPatient(result.patient) : emptyForm());
      setLookup(result);
    } catch (err) {
      if (seq !== lookupSeq.current) return;
      setLookupError(errorText(err, 'Lookup failed'));
      setLookup({ status: 'idle' });
    }
  };

  const changePhone = (text: string) => {
    if (text === phone) return;
    setPhone(text);
    setLookupError(null);
    if (lookup.status !== 'idle') {
      lookupSeq.current++;
      setLookup({ status: 'idle' });
    }
  };

  const found = lookup.status === 'done' ? lookup.patient : null;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (lookup.status !== 'done') return;
    setRegistering(true);
    setError(null);
    try {
      const patient = await createPatient(patientBody(phone, form, found));
      // One after another, before the queue: a report that cannot be stored stops the registration.
      for (const file of files) await uploadReport(patient.id, file);
      const queued = await addToQueue({ patientId: patient.id, symptoms: form.symptoms.trim() });
      setOutcome({ tokenNumber: queued.tokenNumber, patientName: patient.name });
    } catch (err) {
      setError(errorText(err, 'Registration failed'));
    } finally {
      setRegistering(false);
    }
  };

  const registerAnother = () => {
    lookupSeq.current++;
    setOutcome(null);
    setPhone('');
    setLookup({ status: 'idle' });
    setLookupError(null);
    setForm(emptyForm());
    setFiles([]);
    setError(null);
  };

  if (outcome) {
    return (
      <div className="mx-auto max-w-3xl py-4">
        <SuccessCard outcome={outcome} onAnother={registerAnother} />
      </div>
    );
  }

  return (
    <div className="mx-auto max-w-3xl space-y-5">
      <PageHeading>Register New Patient</PageHeading>

      <AssistantPhoneStep phone={phone} lookup={lookup} error={lookupError} onPhoneChange={changePhone} onSearch={() => void search()} />

      {found && lookup.status === 'done' && <ReturningPatientCard patient={found} consultations={lookup.consultations} full={false} />}

      {error && <ErrorAlert>{error}</ErrorAlert>}

      {lookup.status === 'done' && (
        <Card
          title={found ? "Add Today's Visit" : 'Step 2: Patient Details'}
          icon={found ? <ClipboardList className="h-5 w-5 text-primary" aria-hidden="true" /> : <UserPlus className="h-5 w-5 text-primary" aria-hidden="true" />}
        >
          <form aria-label="Patient details" className="space-y-5" onSubmit={submit}>
            {!found && (
              <NewPatientFields
                form={form}
                onChange={updateForm}
                withDob={false}
                emailPlaceholder="e.g. patient@example.com -- for prescription delivery"
              />
            )}
            <SymptomsField
              value={form.symptoms}
              onChange={(symptoms) => updateForm({ symptoms })}
              placeholder="Describe the patient's symptoms..."
            />
            <ReportAttachments files={files} onChange={setFiles} photoPickerPerClick />
            <button type="submit" disabled={registering} className={`${primaryButtonClass} h-12 w-full text-base`}>
              {registering && <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />}
              {registering ? 'Registering...' : 'Register Patient & Generate Token'}
            </button>
          </form>
        </Card>
      )}
    </div>
  );
}
