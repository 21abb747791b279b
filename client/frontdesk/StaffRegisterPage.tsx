import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { ClipboardList, LoaderCircle, UserPlus } from 'lucide-react';
import { errorText } from '../core/apiClient';
import { notices } from '../core/notices';
import { useRealtimeEvent } from '../core/RealtimeProvider';
import { useSession } from '../core/session';
import { DoctorPicker } from './DoctorPicker';
import { NewPatientFields } from './NewPatientFields';
import { StaffPhoneStep, PHONE_LENGTH } from './PhoneStep';
import { ReportAttachments } from './ReportAttachments';
import { ReturningPatientCard, type PatientEditing } from './ReturningPatientCard';
import { SuccessCard, type Outcome } from './SuccessCard';
import { SymptomsField } from './SymptomsField';
import {
  appendDictation,
  editFormFromPatient,
  emptyEditForm,
  emptyForm,
  formFromPatient,
  lookupResult,
  patientBody,
  updateBody,
  type EditForm,
  type LookupState,
  type RegistrationForm,
} from './registration';
import { addToQueue, createPatient, fetchDoctors, keepDoctorOrder, lookupPatient, updatePatient, uploadReport, type QueueDoctor } from './registrationApi';
import { Card, ErrorAlert, PageHeading, primaryButtonClass } from '../core/ui';
import { useVoiceInput } from './useVoiceInput';

export const REPORT_UPLOAD_FAILED = "Report upload failed. Please re-upload from the patient's history page.";

/** The front desk's registration: phone lookup, patient details, doctor, token. */
export default function StaffRegisterPage() {
  const { user } = useSession();
  const [phone, setPhone] = useState('');
  const [lookup, setLookup] = useState<LookupState>({ status: 'idle' });
  const lookupSeq = useRef(0);
  const [form, setForm] = useState<RegistrationForm>(emptyForm);
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [editForm, setEditForm] = useState<EditForm>(emptyEditForm);
  const [doctors, setDoctors] = useState<QueueDoctor[]>([]);
  const [doctorsLoaded, setDoctorsLoaded] = useState(false);
  const [doctorId, setDoctorId] = useState('');
  const [files, setFiles] = useState<File[]>([]);
  const [outcome, setOutcome] = useState<(Outcome & { doctorName?: string }) | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [registering, setRegistering] = useState(false);
  const submitting = useRef(false);

  const updateForm = useCallback((fields: Partial<RegistrationForm>) => setForm((f) => ({ ...f, ...fields })), []);
  const voice = useVoiceInput(user?.orgId ?? user?.clinicId, (text) => setForm((f) => ({ ...f, symptoms: appendDictation(f.symptoms, text) })));

  const doctorsAsked = useRef(0);
  const loadDoctors = useCallback(() => {
    const asked = ++doctorsAsked.current;
    fetchDoctors()
      .then((list) => {
        if (asked !== doctorsAsked.current) return;
        setDoctors((shown) => keepDoctorOrder(shown, list));
        // A doctor no longer offered (deactivated, removed) cannot stay chosen.
        setDoctorId((chosen) => (list.length === 1 ? list[0].id : list.some((d) => d.id === chosen) ? chosen : ''));
      })
      .catch(() => {
        // Without the list the page registers without a doctor; a later failure keeps the list.
      })
      .finally(() => asked === doctorsAsked.current && setDoctorsLoaded(true));
  }, []);

  useEffect(() => {
    loadDoctors();
    // Leaving the page drops any answer still on its way.
    const asked = doctorsAsked;
    return () => {
      asked.current++;
    };
  }, [loadDoctors]);
  // A doctor who joins, finishes setting up or leaves shows at once.
  useRealtimeEvent('usersUpdated', loadDoctors);

  const runLookup = async (digits: string) => {
    const seq = ++lookupSeq.current;
    setError(null);
    setLookup({ status: 'loading' });
    try {
      const reply = await lookupPatient(digits);
      if (seq !== lookupSeq.current) return;
      const result = lookupResult(reply);
      setForm(result.status === 'done' && result.patient ? formFromPatient(result.patient) : emptyForm());
      setLookup(result);
    } catch {
      if (seq !== lookupSeq.current) return;
      // Looked up as a new patient; whatever is in the form stays.
      setLookup({ status: 'done', patient: null, consultations: [] });
    }
  };

  const changePhone = (digits: string) => {
    if (digits === phone) return;
    setPhone(digits);
    if (lookup.status !== 'idle') {
      lookupSeq.current++; // an answer still on its way belongs to the old number
      setLookup({ status: 'idle' });
      setEditing(false);
    }
    if (digits.length === PHONE_LENGTH) void runLookup(digits);
  };

  const found = lookup.status === 'done' ? lookup.patient : null;
  const selectedDoctor = doctors.find((d) => d.id === doctorId);
  const needsDoctor = doctors.length > 1 && !selectedDoctor;

  const patientEditing: PatientEditing | undefined = found
    ? {
        editing,
        saving,
        form: editForm,
        onStart: () => {
          setEditForm(editFormFromPatient(found));
          setEditing(true);
        },
        onChange: setEditForm,
        onCancel: () => setEditing(false),
        onSave: async () => {
          const body = updateBody(editForm);
          setSaving(true);
          setError(null);
          try {
            await updatePatient(found.id, body);
            setLookup((l) => (l.status === 'done' && l.patient ? { ...l, patient: { ...l.patient, ...body } } : l));
            updateForm({ name: body.name, age: String(body.age), gender: body.gender as RegistrationForm['gender'], dob: body.dob ?? '' });
            setEditing(false);
          } catch (err) {
            setError(errorText(err, 'Failed to update patient'));
          } finally {
            setSaving(false);
          }
        },
      }
    : undefined;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (submitting.current || lookup.status !== 'done' || needsDoctor) return;
    submitting.current = true;
    setRegistering(true);
    setError(null);
    const symptoms = form.symptoms.trim();
    const doctor = selectedDoctor;
    let patientId: string;
    try {
      const patient = await createPatient(patientBody(phone, form, found));
      patientId = patient.id;
      const queued = await addToQueue({
        patientId,
        symptoms,
        ...(doctor ? { doctorId: doctor.id, doctorName: doctor.name } : {}),
      });
      setOutcome({ tokenNumber: queued.tokenNumber, patientName: patient.name, doctorName: doctor?.name });
    } catch (err) {
      setError(errorText(err, 'Registration failed'));
      return;
    } finally {
      submitting.current = false;
      setRegistering(false);
    }
    // The token is issued; reports follow all at once, and a failed one costs only a warning.
    if (files.length > 0) {
      const visit = { symptoms, patientAge: form.age, patientGender: form.gender };
      const results = await Promise.allSettled(files.map((file) => uploadReport(patientId, file, visit)));
      if (results.some((r) => r.status === 'rejected')) notices.warning(REPORT_UPLOAD_FAILED);
    }
  };

  const registerAnother = () => {
    lookupSeq.current++;
    setOutcome(null);
    setPhone('');
    setLookup({ status: 'idle' });
    setForm(emptyForm());
    setFiles([]);
    setError(null);
    setEditing(false);
  };

  if (outcome) {
    return (
      <div className="mx-auto max-w-3xl py-4">
        <SuccessCard outcome={outcome} doctorName={outcome.doctorName} onAnother={registerAnother} />
      </div>
    );
  }

  return (
    <div className="mx-auto max-w-3xl space-y-5">
      <PageHeading>Register New Patient</PageHeading>

      {doctorsLoaded && doctors.length > 1 && <DoctorPicker doctors={doctors} selectedId={doctorId} onSelect={setDoctorId} />}

      <StaffPhoneStep phone={phone} lookup={lookup} onPhoneChange={changePhone} />

      {found && lookup.status === 'done' && (
        <ReturningPatientCard patient={found} consultations={lookup.consultations} full editing={patientEditing} />
      )}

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
                withDob
                emailPlaceholder="e.g. patient@example.com — for prescription delivery"
              />
            )}
            <SymptomsField
              value={form.symptoms}
              onChange={(symptoms) => updateForm({ symptoms })}
              placeholder="Describe the patient's symptoms or use voice input..."
              voice={voice}
            />
            <ReportAttachments files={files} onChange={setFiles} />
            <button type="submit" disabled={registering || needsDoctor} className={`${primaryButtonClass} h-12 w-full text-base`}>
              {registering && <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />}
              {registering ? 'Registering...' : 'Register Patient & Generate Token'}
            </button>
          </form>
        </Card>
      )}
    </div>
  );
}
