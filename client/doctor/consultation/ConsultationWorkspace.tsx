import { ArrowLeft, LoaderCircle, Stethoscope } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { api, errorText } from '../../core/apiClient';
import { clientStore } from '../../core/clientStore';
import { useConfirm } from '../../core/ConfirmDialog';
import { ErrorAlert, inputClass, primaryButtonClass } from '../../core/ui';
import {
  emptyVitals,
  visitNumberLabel,
  type AssistantMessage,
  type Consultation,
  type Patient,
  type PatientReport,
  type SavedPrescription,
  type VisitInfo,
} from '../../records';
import { chatContext } from './assistant';
import { PastConsultations, UploadedReports } from './ContextCards';
import { DiagnosisSuggestion, RegenerateForDiagnosis } from './DiagnosisSuggestion';
import { DraftWriter, restoreDraft } from './draft';
import { ExaminationSection, InvestigationsSection, VitalsSection, areaClass } from './FindingsSections';
import { MedicalAssistantChat } from './MedicalAssistantChat';
import { MedicineRows, medicineFieldId } from './MedicineRows';
import { PatientHeader } from './PatientHeader';
import { ReportAnalysisPanel } from './ReportAnalysisPanel';
import { useReportRefresh } from './useReportRefresh';
import {
  allergyConflicts,
  allergyQuestionNames,
  allergyWarning,
  consultationBody,
  firstIncompleteRow,
  type GroupConflict,
  localDate,
  openingFee,
  parseFee,
  prescriptionLanguageOf,
  DEFAULT_FEE,
  type ConsultationForm,
} from './rules';
import { SavedView } from './SavedView';
import { SavedTemplates, TemplateSaveStrip } from './Templates';
import { useDiagnosisSuggestion } from './useDiagnosisSuggestion';

interface ClinicProfile {
  consultationFee?: number | null;
  prescriptionLanguage?: string | null;
}

interface Loaded {
  patient: Patient;
  consultations: Consultation[];
  reports: PatientReport[];
  symptoms: string;
  visitInfo: VisitInfo | null;
}

const enc = encodeURIComponent;
const valueOf = <T,>(r: PromiseSettledResult<{ data: T }>): T | undefined => (r.status === 'fulfilled' ? r.value.data : undefined);

function freshForm(): ConsultationForm {
  return {
    diagnosis: '',
    medicines: [],
    notes: '',
    advice: '',
    followUpDate: '',
    consultationFee: DEFAULT_FEE,
    vitals: emptyVitals(),
    examination: '',
    investigations: [],
  };
}

function Label({ htmlFor, children, note }: { htmlFor: string; children: string; note?: string }) {
  return (
    <label htmlFor={htmlFor} className="block text-sm font-medium text-foreground">
      {children}
      {note && <span className="ml-1.5 text-xs font-normal text-muted-foreground">{note}</span>}
    </label>
  );
}

/** One patient's consultation: mounted afresh for each patient, so no form crosses patients. */
export function ConsultationWorkspace({ patientId }: { patientId: string }) {
  const navigate = useNavigate();
  const [today] = useState(() => localDate());
  // The draft comes back before any answer from the service.
  const [restored] = useState(() => restoreDraft(clientStore(), patientId, today));
  const [form, setForm] = useState<ConsultationForm>(() => ({ ...freshForm(), ...restored }));
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [loadError, setLoadError] = useState('');
  const [language, setLanguage] = useState('en');
  const [staffNote, setStaffNote] = useState('');
  const [chat, setChat] = useState<AssistantMessage[]>([]);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const [savedId, setSavedId] = useState<string | null>(null);
  const [templates, setTemplates] = useState<SavedPrescription[]>([]);
  const drafts = useMemo(() => new DraftWriter(clientStore(), patientId, () => today), [patientId, today]);
  // What the assistant reads when its answer arrives: the form as it stands then.
  const formRef = useRef(form);
  useLayoutEffect(() => {
    formRef.current = form;
  });

  useEffect(() => () => drafts.cancel(), [drafts]);

  useEffect(() => {
    let alive = true;
    api.get<SavedPrescription[]>('/saved-prescriptions').then(
      ({ data }) => alive && Array.isArray(data) && setTemplates(data),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    let alive = true;
    const id = enc(patientId);
    void Promise.allSettled([
      api.get<Patient>(`/patients/${id}`),
      api.get<{ symptoms?: string | null }>(`/queue/current/${id}`),
      api.get<ClinicProfile>('/clinic/profile'),
      api.get<PatientReport[]>(`/reports/${id}`),
      api.get<VisitInfo>(`/consultations/visit-info/${id}`),
    ]).then(([patientResult, entryResult, profileResult, reportsResult, visitResult]) => {
      if (!alive) return;
      if (patientResult.status === 'rejected') {
        setLoadError(errorText(patientResult.reason, 'Failed to load patient data'));
        return;
      }
      const patient = patientResult.value.data;
      const profile = valueOf(profileResult);
      const visitInfo = valueOf(visitResult) ?? null;
      const reports = valueOf(reportsResult);
      const symptoms = valueOf(entryResult)?.symptoms || patient.symptoms || '';
      setLoaded({
        patient,
        consultations: patient.consultations ?? [],
        reports: Array.isArray(reports) ? reports : [],
        symptoms,
        visitInfo,
      });
      const clinicLanguage = profile?.prescriptionLanguage;
      setLanguage(prescriptionLanguageOf(clinicLanguage));
      setForm((f) => ({ ...f, consultationFee: openingFee({ clinicFee: profile?.consultationFee, visitInfo, draftFee: restored?.consultationFee }) }));
      api.get<{ prescriptionLanguage?: string | null }>('/users/me/preferences').then(
        ({ data }) => alive && setLanguage(prescriptionLanguageOf(clinicLanguage, data?.prescriptionLanguage)),
        () => undefined,
      );
    });
    return () => {
      alive = false;
    };
  }, [patientId, restored]);

  useReportRefresh(patientId, loaded?.reports ?? null, (reports) => setLoaded((l) => (l ? { ...l, reports } : l)));

  const update = (patch: Partial<ConsultationForm>) => {
    setForm((f) => {
      const next = { ...f, ...patch };
      drafts.changed(next);
      return next;
    });
  };

  const suggestion = useDiagnosisSuggestion({
    patient: loaded?.patient ?? null,
    consultations: loaded?.consultations ?? [],
    symptoms: loaded?.symptoms ?? '',
    language,
    fields: () => formRef.current,
    apply: update,
    setError,
    // A restored draft is the doctor's unsaved work; only a press of the button replaces it.
    autoRun: !restored || Object.keys(restored).length === 0,
  });

  const { confirm, confirmDialog } = useConfirm();
  const asking = useRef(false);

  // The service's clinical knowledge knows a medicine's class (Amoxicillin is a penicillin);
  // without its answer the text rule alone asks.
  const groupConflicts = async (allergies: readonly string[], current: ConsultationForm): Promise<GroupConflict[]> => {
    const medicines = current.medicines.map((m) => m.name).filter((n) => n.trim() !== '');
    if (medicines.length === 0 || !allergies.some((a) => a.trim() !== '')) return [];
    try {
      const { data } = await api.post<{ conflicts?: GroupConflict[] }>('/ai/allergy-check', { medicines, allergies });
      return Array.isArray(data.conflicts) ? data.conflicts : [];
    } catch {
      return [];
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving || !loaded) return;
    const incomplete = firstIncompleteRow(form.medicines);
    if (incomplete) {
      setError(`Please complete or remove Medicine ${incomplete.index + 1}`);
      document.getElementById(medicineFieldId(incomplete.index, incomplete.field))?.focus();
      return;
    }
    if (!form.diagnosis.trim()) {
      setError('Diagnosis is required');
      return;
    }
    const fee = parseFee(form.consultationFee);
    if (fee === null) {
      setError('Please enter a valid consultation fee');
      return;
    }
    const allergies = loaded.patient.allergies ?? [];
    if (asking.current) return;
    asking.current = true;
    try {
      const conflicts = allergyQuestionNames(form.medicines, allergyConflicts(allergies, form.medicines), await groupConflicts(allergies, form));
      if (conflicts.length > 0 && !(await confirm({ message: allergyWarning(allergies, conflicts), confirmLabel: 'Proceed', danger: true }))) return;
    } finally {
      asking.current = false;
    }
    setError('');
    setSaving(true);
    try {
      const { data } = await api.post<{ id: string }>('/consultations', consultationBody(patientId, form, fee, {
          staffNote,
          chat,
          suggestion: { confidence: suggestion.confidence, warnings: suggestion.warnings },
        }));
      drafts.discard();
      setSavedId(data.id);
    } catch (err) {
      setError(errorText(err, 'Failed to save consultation'));
    } finally {
      setSaving(false);
    }
  };

  const back = (
    <button
      type="button"
      onClick={() => void navigate(-1)}
      className="inline-flex items-center gap-1.5 rounded-lg px-2 py-1.5 text-sm font-medium text-muted-foreground hover:bg-secondary hover:text-foreground"
    >
      <ArrowLeft className="h-4 w-4" aria-hidden="true" />
      Back
    </button>
  );

  if (loadError) {
    return (
      <div className="mx-auto max-w-5xl space-y-4">
        {back}
        <ErrorAlert>{loadError}</ErrorAlert>
      </div>
    );
  }
  if (!loaded) {
    return (
      <p className="flex min-h-[50vh] items-center justify-center gap-2 text-sm text-muted-foreground">
        <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />
        Loading...
      </p>
    );
  }
  const { patient } = loaded;
  const hasSymptoms = loaded.symptoms.trim() !== '';
  if (savedId) return <SavedView consultationId={savedId} patient={patient} />;

  return (
    <div className="mx-auto max-w-5xl space-y-4 pb-28" data-language={language}>
      {back}
      <PatientHeader patient={patient} symptoms={loaded.symptoms} />
      <ReportAnalysisPanel reports={loaded.reports} />
      {loaded.reports.length > 0 && <UploadedReports reports={loaded.reports} />}
      {loaded.consultations.length > 0 && <PastConsultations consultations={loaded.consultations} />}
      {templates.length > 0 && (
        <SavedTemplates
          templates={templates}
          onApply={(t) => update({ diagnosis: t.diagnosis, medicines: t.medicines.map((m) => ({ ...m })), advice: t.notes ?? '' })}
          onDeleted={(id) => setTemplates((list) => list.filter((t) => t.id !== id))}
        />
      )}
      <DiagnosisSuggestion suggestion={suggestion} hasSymptoms={hasSymptoms} />

      <section aria-labelledby="consultation-form-title" className="rounded-xl border bg-card p-4 shadow-sm sm:p-6">
        <h2 id="consultation-form-title" className="mb-4 flex items-center gap-2 font-heading text-lg font-semibold text-foreground">
          <Stethoscope className="h-5 w-5 text-primary" aria-hidden="true" />
          Consultation Form
        </h2>
        <form onSubmit={(e) => void submit(e)} className="space-y-5">
          {error && <ErrorAlert>{error}</ErrorAlert>}
          <div className="space-y-2">
            <VitalsSection vitals={form.vitals} onChange={(vitals) => update({ vitals })} />
            <ExaminationSection text={form.examination} onChange={(examination) => update({ examination })} />
            <InvestigationsSection selected={form.investigations} onChange={(investigations) => update({ investigations })} />
          </div>

          <div className="space-y-1.5">
            <div className="flex flex-wrap items-center justify-between gap-2">
              <Label htmlFor="diagnosis">Diagnosis</Label>
              {form.diagnosis !== '' && <RegenerateForDiagnosis suggestion={suggestion} hasSymptoms={hasSymptoms} />}
            </div>
            <textarea
              id="diagnosis"
              rows={2}
              required
              value={form.diagnosis}
              placeholder="Enter diagnosis..."
              onChange={(e) => update({ diagnosis: e.target.value })}
              className={areaClass}
            />
          </div>

          <MedicineRows medicines={form.medicines} onChange={(medicines) => update({ medicines })} />

          <div className="space-y-1.5">
            <Label htmlFor="advice" note="(Printed on prescription)">
              Advice for Patient
            </Label>
            <textarea
              id="advice"
              rows={3}
              value={form.advice}
              placeholder="e.g., Drink warm water frequently. Take rest for 2-3 days. Come back if fever does not reduce..."
              onChange={(e) => update({ advice: e.target.value })}
              className={areaClass}
            />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="notes" note="(Private — not printed)">
              Doctor's Notes
            </Label>
            <textarea
              id="notes"
              rows={2}
              value={form.notes}
              placeholder="Your private notes for reference on future visits..."
              onChange={(e) => update({ notes: e.target.value })}
              className={areaClass}
            />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="staff-note" note="(Optional — visible to front desk)">
              Notes for Staff
            </Label>
            <input
              id="staff-note"
              value={staffNote}
              placeholder="e.g., Collect blood sample first, Follow-up discount applied"
              onChange={(e) => setStaffNote(e.target.value)}
              className={inputClass}
            />
          </div>

          <div className="grid gap-4 sm:grid-cols-2">
            <div className="space-y-1.5">
              <div className="flex flex-wrap items-center gap-2">
                <Label htmlFor="fee">Consultation Fee (INR)</Label>
                {loaded.visitInfo?.isFollowUp && (
                  <span className="rounded-full bg-sky-100 px-2 py-0.5 text-xs font-semibold text-sky-700">
                    {visitNumberLabel(loaded.visitInfo.visitNumber)} · Follow-up
                  </span>
                )}
              </div>
              <input
                id="fee"
                type="number"
                min={0}
                step="any"
                required
                value={form.consultationFee}
                onChange={(e) => update({ consultationFee: e.target.value })}
                className={inputClass}
              />
            </div>
            <div className="space-y-1.5">
              <Label htmlFor="follow-up">Follow-up Date (Optional)</Label>
              <input
                id="follow-up"
                type="date"
                min={today}
                value={form.followUpDate}
                onChange={(e) => update({ followUpDate: e.target.value })}
                className={inputClass}
              />
            </div>
          </div>

          {form.diagnosis !== '' && form.medicines.length > 0 && (
            <TemplateSaveStrip
              diagnosis={form.diagnosis}
              medicines={form.medicines}
              advice={form.advice}
              onSaved={(t) => setTemplates((list) => [t, ...list])}
              onFailed={() => setError('Failed to save template')}
            />
          )}

          <button type="submit" disabled={saving} className={`${primaryButtonClass} w-full`}>
            {saving && <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />}
            {saving ? 'Saving...' : 'Approve & Save Consultation'}
          </button>
        </form>
      </section>
      <MedicalAssistantChat
        messages={chat}
        setMessages={setChat}
        context={() => chatContext({ ...loaded, diagnosis: formRef.current.diagnosis })}
        symptoms={loaded.symptoms}
        diagnosis={form.diagnosis}
        medicines={form.medicines}
        age={patient.age}
        allergies={patient.allergies ?? []}
      />
      {confirmDialog}
    </div>
  );
}
