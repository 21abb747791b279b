import { useEffect, useRef, useState, type FormEvent } from 'react';
import { CircleCheck, LoaderCircle, ShieldCheck, UserPlus } from 'lucide-react';
import { errorText } from '../core/apiClient';
import { clientStore } from '../core/clientStore';
import { ErrorAlert, Field, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { formatDoctor } from '../records/format';
import type { Gender } from '../records/types';
import type { KioskClient } from './kioskClient';
import { ageNumber, cooldownKey, inputModeOf, submitCheck, symptomsText } from './kioskRules';
import type { KioskDobCheck, KioskDoctor, KioskLookup, KioskRegistration, KioskRegistrationReply, SymptomSettings } from './kioskTypes';
import { SymptomPicker } from './SymptomPicker';
import { DoctorFace } from './DoctorFace';

interface Returning {
  name: string;
  age?: number | null;
  gender?: string | null;
  email?: string | null;
  dob?: string | null;
}

type Lookup = { state: 'none' } | { state: 'running' } | { state: 'done'; returning: Returning | null; error: string } | { state: 'dob' };

const today = () => new Date().toLocaleDateString('en-CA');
const GENDER_WORDS: Record<string, string> = { MALE: 'Male', FEMALE: 'Female', OTHER: 'Other' };

export interface RegisterViewProps {
  orgId: string;
  client: KioskClient;
  qr: boolean;
  doctors: readonly KioskDoctor[];
  /** Whether the doctor tiles are offered (several doctors, none fixed). */
  chooseDoctor: boolean;
  selectedDoctor: KioskDoctor | null;
  onSelectDoctor: (doctor: KioskDoctor) => void;
  symptoms: SymptomSettings;
  pageError: string;
  setPageError: (text: string) => void;
  onRegistered: (reply: KioskRegistrationReply) => void;
}

/** " Patient Self-Registration": phone first, then the returning patient or the new one's details. */
export function RegisterView(props: RegisterViewProps) {
  const { orgId, client, qr, doctors, chooseDoctor, selectedDoctor, symptoms, pageError, setPageError } = props;
  const [phone, setPhone] = useState('');
  const [name, setName] = useState('');
  const [age, setAge] = useState('');
  const [gender, setGender] = useState<Gender>('MALE');
  const [email, setEmail] = useState('');
  const [dob, setDob] = useState('');
  const [typed, setTyped] = useState('');
  const [picked, setPicked] = useState<string[]>([]);
  const [lookup, setLookup] = useState<Lookup>({ state: 'none' });
  const [dobCheck, setDobCheck] = useState({ date: '', error: '', busy: false, token: '' });
  const [registering, setRegistering] = useState(false);
  const registeringRef = useRef(false);
  const phoneSeq = useRef(0);

  const mode = inputModeOf(symptoms.symptomInputMode);
  const showPicker = mode !== 'text';
  const showText = mode !== 'checklist';
  const returning = lookup.state === 'done' ? lookup.returning : null;
  const detailsShown = lookup.state === 'done';

  const fill = (p: Returning, withDob: boolean) => {
    setName(p.name);
    setAge(p.age === null || p.age === undefined ? '' : String(p.age));
    if (p.gender === 'MALE' || p.gender === 'FEMALE' || p.gender === 'OTHER') setGender(p.gender);
    if (p.email) setEmail(p.email);
    if (withDob && p.dob) setDob(p.dob);
  };

  useEffect(() => {
    if (phone.length !== 10 || lookup.state !== 'none') return;
    const seq = phoneSeq.current;
    setLookup({ state: 'running' });
    setPageError('');
    client
      .get<KioskLookup>(`/kiosk/${encodeURIComponent(orgId)}/lookup`, { phone })
      .then((reply) => {
        if (seq !== phoneSeq.current) return;
        // A phone hears the same for every number; a returning patient proves the date of birth.
        if (qr && reply.dobCheck) return setLookup({ state: 'dob' });
        const found = reply.found && reply.patient ? reply.patient : null;
        if (found) fill(found, !qr);
        setLookup({ state: 'done', returning: found, error: '' });
      })
      .catch((err: unknown) => {
        if (seq !== phoneSeq.current) return;
        setLookup({ state: 'done', returning: null, error: errorText(err, qr ? 'Lookup failed.' : 'Could not look up phone number.') });
      });
  }, [phone, lookup.state, client, orgId, qr, setPageError]);

  const editPhone = (value: string) => {
    const digits = value.replace(/\D/g, '').slice(0, 10);
    if (digits === phone) return;
    phoneSeq.current += 1;
    setPhone(digits);
    if (lookup.state !== 'none') {
      setLookup({ state: 'none' });
      setDobCheck({ date: '', error: '', busy: false, token: '' });
      setPicked([]);
      setName('');
      setAge('');
      setDob('');
      setEmail('');
      setTyped('');
      setGender('MALE');
    }
  };

  const verifyDob = async (e: FormEvent) => {
    e.preventDefault();
    if (!dobCheck.date || dobCheck.busy) return;
    const seq = phoneSeq.current;
    setDobCheck((d) => ({ ...d, busy: true, error: '' }));
    try {
      const reply = await client.post<KioskDobCheck>(`/kiosk/${encodeURIComponent(orgId)}/verify-dob`, { phone, dob: dobCheck.date });
      if (seq !== phoneSeq.current) return;
      fill(reply.patient, false);
      setDobCheck({ date: '', error: '', busy: false, token: reply.dobCheckToken });
      setLookup({ state: 'done', returning: reply.patient, error: '' });
    } catch (err) {
      if (seq !== phoneSeq.current) return;
      setDobCheck((d) => ({ ...d, busy: false, error: errorText(err, 'Could not check the date of birth.') }));
    }
  };

  const text = symptomsText(picked, typed, symptoms.customSymptoms);
  const cannotSubmit = registering || !name.trim() || (!typed.trim() && picked.length === 0) || (chooseDoctor && !selectedDoctor);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const store = clientStore();
    const last = store.get(cooldownKey(orgId));
    const check = submitCheck({ name: name.trim(), phone, symptoms: text, registering: registeringRef.current, host: window.location.hostname, lastRegistration: last ? Number(last) : null, now: Date.now() });
    if (check.kind === 'ignore') return;
    if (check.kind === 'error') return setPageError(check.text);
    const body: KioskRegistration = { name: name.trim(), age: ageNumber(age), gender, phone, symptoms: text, source: qr ? 'kiosk-qr' : 'kiosk' };
    if (email.trim()) body.email = email.trim();
    if (dob) body.dob = dob;
    if (selectedDoctor) {
      body.doctorId = selectedDoctor.id;
      body.doctorName = selectedDoctor.name;
    }
    if (dobCheck.token) body.dobCheckToken = dobCheck.token;
    registeringRef.current = true;
    setRegistering(true);
    try {
      const reply = await client.post<KioskRegistrationReply>(`/kiosk/${encodeURIComponent(orgId)}/register`, body);
      store.set(cooldownKey(orgId), String(Date.now()));
      props.onRegistered(reply);
    } catch (err) {
      setPageError(errorText(err, 'Registration failed'));
    } finally {
      registeringRef.current = false;
      setRegistering(false);
    }
  };

  return (
    <section aria-labelledby="kiosk-register-heading" className="space-y-5 rounded-2xl border bg-card p-4 shadow-sm sm:p-6">
      <h2 id="kiosk-register-heading" className="flex items-center gap-2 font-heading text-xl font-bold text-foreground">
        <UserPlus className="h-5 w-5 text-primary" aria-hidden="true" /> Patient Self-Registration
      </h2>
      {pageError && <ErrorAlert>{pageError}</ErrorAlert>}

      {chooseDoctor && (
        <fieldset className="space-y-2">
          <legend className="mb-2 text-sm font-medium text-foreground">Select Doctor *</legend>
          <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
            {doctors.map((d) => {
              const chosen = selectedDoctor?.id === d.id;
              return (
                <button key={d.id} type="button" disabled={d.registrationClosed} aria-pressed={chosen} onClick={() => props.onSelectDoctor(d)}
                  className={`flex items-center gap-3 rounded-xl border p-3 text-left transition disabled:cursor-not-allowed disabled:opacity-50 ${chosen ? 'border-primary bg-primary/10 ring-2 ring-primary/30' : 'bg-white hover:bg-secondary'}`}>
                  <DoctorFace doctor={d} size="sm" />
                  <span className="min-w-0">
                    <span className="block truncate font-semibold text-foreground">{formatDoctor(d.name)}</span>
                    {d.registrationClosed && <span className="block text-xs text-muted-foreground">Not accepting patients</span>}
                  </span>
                </button>
              );
            })}
          </div>
          {!selectedDoctor && <p className="text-sm text-warm-amber">Please select a doctor</p>}
        </fieldset>
      )}

      <form onSubmit={(e) => void submit(e)} className="space-y-4" noValidate>
        <Field id="kiosk-phone" label="Phone Number *">
          <div className="relative">
            <input id="kiosk-phone" type="tel" inputMode="numeric" autoComplete="tel" autoFocus placeholder="Enter 10-digit mobile number"
              className={`${inputClass} h-12 pr-16 text-lg tracking-wider`} value={phone} onChange={(e) => editPhone(e.target.value)} aria-describedby="kiosk-phone-state" />
            <span id="kiosk-phone-state" className="absolute inset-y-0 right-3 flex items-center text-sm text-muted-foreground">
              {lookup.state === 'running' ? (
                <LoaderCircle className="h-5 w-5 animate-spin text-primary" aria-label="Looking up" />
              ) : returning ? (
                <CircleCheck className="h-5 w-5 text-success" aria-label="Returning patient" />
              ) : phone.length < 10 ? (
                `${phone.length}/10`
              ) : null}
            </span>
          </div>
          {lookup.state === 'done' && lookup.error && <p className="text-sm text-destructive">{lookup.error}</p>}
        </Field>
      </form>

      {lookup.state === 'dob' && (
        <form onSubmit={(e) => void verifyDob(e)} className="space-y-3 rounded-xl border border-primary/30 bg-primary/5 p-4">
          <p className="flex items-center gap-2 text-sm font-medium text-foreground">
            <ShieldCheck className="h-4 w-4 text-primary" aria-hidden="true" /> Been here before? Enter the patient&apos;s date of birth to fill in the details.
          </p>
          <Field id="kiosk-dob-check" label="Date of Birth">
            <input id="kiosk-dob-check" type="date" max={today()} className={inputClass} value={dobCheck.date} onChange={(e) => setDobCheck((d) => ({ ...d, date: e.target.value, error: '' }))} />
          </Field>
          {dobCheck.error && <p role="alert" className="text-sm text-destructive">{dobCheck.error}</p>}
          <div className="flex flex-wrap gap-2">
            <button type="submit" className={primaryButtonClass} disabled={!dobCheck.date || dobCheck.busy}>
              {dobCheck.busy ? 'Checking...' : 'Continue'}
            </button>
            <button type="button" className={secondaryButtonClass} disabled={dobCheck.busy} onClick={() => setLookup({ state: 'done', returning: null, error: '' })}>
              New patient
            </button>
          </div>
        </form>
      )}

      {detailsShown && (
        <form onSubmit={(e) => void submit(e)} className="space-y-4" noValidate>
          {returning ? (
            <div role="status" className="rounded-xl border border-success/30 bg-success-light p-3 text-sm">
              <p className="font-semibold text-foreground">{`Welcome back, ${returning.name}!`}</p>
              <p className="text-muted-foreground">{`${returning.age ?? ''}y, ${GENDER_WORDS[returning.gender ?? ''] ?? returning.gender ?? ''} — Details auto-filled`}</p>
            </div>
          ) : (
            <p role="status" className="rounded-xl border bg-muted p-3 text-sm text-muted-foreground">New patient -- please fill in your details below</p>
          )}
          <div className="grid gap-4 sm:grid-cols-2">
            <Field id="kiosk-name" label="Full Name *">
              <input id="kiosk-name" className={inputClass} value={name} readOnly={!!returning} onChange={(e) => setName(e.target.value)} autoComplete="name" />
            </Field>
            <Field id="kiosk-age" label="Age">
              <input id="kiosk-age" type="number" min={0} max={150} inputMode="numeric" className={inputClass} value={age} readOnly={!!returning} onChange={(e) => setAge(e.target.value)} />
            </Field>
            <Field id="kiosk-dob" label="Date of Birth">
              <input id="kiosk-dob" type="date" max={today()} className={inputClass} value={dob} readOnly={!!returning} onChange={(e) => setDob(e.target.value)} />
            </Field>
            <Field id="kiosk-gender" label="Gender">
              <select id="kiosk-gender" className={inputClass} value={gender} disabled={!!returning} onChange={(e) => setGender(e.target.value as Gender)}>
                <option value="MALE">Male</option>
                <option value="FEMALE">Female</option>
                <option value="OTHER">Other</option>
              </select>
            </Field>
          </div>
          <Field id="kiosk-email" label="Email (Optional)">
            <input id="kiosk-email" type="email" placeholder="name@example.com" className={inputClass} value={email} readOnly={!!returning?.email} onChange={(e) => setEmail(e.target.value)} autoComplete="email" />
          </Field>
          <div className="space-y-2">
            <p id="kiosk-symptoms-label" className="text-sm font-medium text-foreground">Symptoms / Reason for Visit *</p>
            {showPicker && <SymptomPicker checklist={symptoms.symptomChecklist} custom={symptoms.customSymptoms} picked={picked} onToggle={(id) => setPicked((p) => (p.includes(id) ? p.filter((x) => x !== id) : [...p, id]))} />}
            {showText && (
              <textarea aria-labelledby="kiosk-symptoms-label" rows={3} className={`${inputClass} h-auto min-h-20 py-2.5`} value={typed} onChange={(e) => setTyped(e.target.value)}
                placeholder={showPicker ? 'Any other symptoms? (optional)' : 'Describe your symptoms...'} />
            )}
          </div>
          <button type="submit" className={`${primaryButtonClass} h-12 w-full text-base`} disabled={cannotSubmit}>
            {registering ? 'Registering...' : 'Register & Get Token'}
          </button>
        </form>
      )}
    </section>
  );
}
