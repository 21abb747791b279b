import { ImagePlus, Trash2, Upload } from 'lucide-react';
import { useRef, useState, type ChangeEvent } from 'react';
import { notices } from '../../core/notices';
import { Card, Field, inputClass, secondaryButtonClass } from '../../core/ui';
import type { EditForm, SettingsForm } from './settingsForm';
import { DegreeChips } from '../../records/DegreeChips';
import { PHOTO_MAX_BYTES, SIGNATURE_MAX_BYTES, degreeChips, recomputeChecklist, withChips } from './doctorPreferences';
import { readImage } from './imageFile';

const SPECIALIZATIONS = [
  'General Physician', 'General Medicine', 'General Surgery', 'Gynaecologist', 'Paediatrician', 'Orthopaedic Surgeon',
  'Dermatologist', 'ENT Specialist', 'Ophthalmologist', 'Cardiologist', 'Neurologist', 'Psychiatrist', 'Pulmonologist',
  'Urologist', 'Nephrologist', 'Gastroenterologist', 'Endocrinologist', 'Oncologist', 'Dentist', 'Physiotherapist',
  'Ayurveda', 'Homeopathy', 'Unani Medicine', 'Naturopathy',
];

export function ProfileTab({ form, edit }: { form: SettingsForm; edit: EditForm }) {
  const p = form.prefs;
  const set = (key: 'name' | 'email' | 'phone' | 'specialization' | 'registrationNumber' | 'profilePhotoUrl' | 'signatureData', value: string | null) =>
    edit((f) => ({ ...f, prefs: { ...f.prefs, [key]: value } }));
  const [specOpen, setSpecOpen] = useState(false);
  const photoInput = useRef<HTMLInputElement>(null);
  const signatureInput = useRef<HTMLInputElement>(null);

  const pick = (key: 'profilePhotoUrl' | 'signatureData', max: number, tooLarge: string) => async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    const read = await readImage(file, max, tooLarge);
    if ('error' in read) notices.error(read.error);
    else set(key, read.data);
  };

  // Standard degrees set the qualification and specialization, and the kiosk checklist unless it
  // was picked by hand; a custom degree from the list changes only the degree text.
  const chips = degreeChips(p.degree);
  const changeDegrees = (next: string[]) =>
    edit((f) => {
      const fields = withChips(
        { degree: f.prefs.degree ?? '', qualification: f.prefs.qualification ?? '', specialization: f.prefs.specialization ?? '' },
        next,
      );
      return { ...f, prefs: { ...f.prefs, ...fields, symptomChecklist: recomputeChecklist(f.prefs.symptomChecklist, f.checklistByHand, next) } };
    });
  const addCustomDegree = (degree: string) =>
    edit((f) => ({
      ...f,
      prefs: { ...f.prefs, degree: [...degreeChips(f.prefs.degree), degree].join(', '), qualification: f.prefs.qualification || 'OTHER' },
    }));

  const typedSpec = (p.specialization ?? '').toLowerCase();
  const suggestions = SPECIALIZATIONS.filter((s) => s.toLowerCase().includes(typedSpec) && s !== p.specialization);

  return (
    <>
      <Card title="Personal Details">
        <div className="mb-5 flex items-center gap-4">
          {p.profilePhotoUrl ? (
            <img src={p.profilePhotoUrl} alt="Profile photo" className="h-20 w-20 rounded-full border object-cover" />
          ) : (
            <div className="flex h-20 w-20 items-center justify-center rounded-full border bg-muted text-muted-foreground">
              <ImagePlus className="h-6 w-6" aria-hidden="true" />
            </div>
          )}
          <div className="space-y-1.5">
            <p className="text-sm font-medium">Profile Photo</p>
            <p className="text-xs text-muted-foreground">Displayed on your kiosk screen for patients. Max 100KB, JPG/PNG.</p>
            <div className="flex gap-2">
              <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => photoInput.current?.click()}>
                <Upload className="h-4 w-4" aria-hidden="true" /> Upload photo
              </button>
              {p.profilePhotoUrl && (
                <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => set('profilePhotoUrl', null)}>
                  Remove photo
                </button>
              )}
            </div>
            <input ref={photoInput} type="file" accept="image/jpeg,image/png,image/webp" className="hidden" aria-label="Profile photo file"
              onChange={pick('profilePhotoUrl', PHOTO_MAX_BYTES, 'Photo too large. Max 100KB — use a smaller image.')} />
          </div>
        </div>
        <div className="grid gap-4 sm:grid-cols-2">
          <Field id="settings-name" label="Full Name">
            <input id="settings-name" className={inputClass} value={p.name} maxLength={100} placeholder="Dr. Priya Sharma" onChange={(e) => set('name', e.target.value)} />
          </Field>
          <Field id="settings-email" label="Email" hint="Used for login and notifications">
            <input id="settings-email" type="email" className={inputClass} value={p.email} onChange={(e) => set('email', e.target.value)} />
          </Field>
          <Field id="settings-phone" label="Phone Number" hint="Used for login with phone number">
            <input id="settings-phone" type="tel" className={inputClass} value={p.phone ?? ''} maxLength={15} placeholder="+91 9876543210" onChange={(e) => set('phone', e.target.value)} />
          </Field>
        </div>
      </Card>

      <Card title="Doctor Profile">
        <div className="space-y-4">
          <Field id="settings-degrees" label="Qualifications & Degrees"
            hint={`Select from list or type custom degrees. Press Enter to add. Shown on prescriptions as: ${p.degree || '—'}`}>
            <DegreeChips id="settings-degrees" chips={chips} onChange={changeDegrees} onAddCustom={addCustomDegree}
              placeholder="Select or type qualifications (e.g. MBBS, MS, DM)" />
          </Field>
          <Field id="settings-specialization" label="Specialization" hint="Displayed on kiosk & prescriptions (e.g. General Physician, Gynaecologist)">
            <div className="relative">
              <input id="settings-specialization" className={inputClass} value={p.specialization ?? ''} maxLength={100} autoComplete="off"
                placeholder="e.g. General Physician, Gynaecologist" onFocus={() => setSpecOpen(true)} onBlur={() => setTimeout(() => setSpecOpen(false), 200)}
                onChange={(e) => set('specialization', e.target.value)} />
              {specOpen && suggestions.length > 0 && (
                <ul role="listbox" aria-label="Specialization suggestions" className="absolute z-20 mt-1 max-h-56 w-full overflow-auto rounded-lg border bg-popover py-1 shadow-lg">
                  {suggestions.map((s) => (
                    <li key={s} role="option" aria-selected={false}>
                      <button type="button" className="w-full px-3 py-2 text-left text-sm hover:bg-secondary" onMouseDown={(e) => e.preventDefault()} onClick={() => { set('specialization', s); setSpecOpen(false); }}>
                        {s}
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          </Field>
          <Field id="settings-registration" label="Registration Number" hint="Medical council registration number">
            <input id="settings-registration" className={inputClass} value={p.registrationNumber ?? ''} maxLength={50} placeholder="e.g. MH-12345" onChange={(e) => set('registrationNumber', e.target.value)} />
          </Field>
          <div className="space-y-1.5">
            <p className="text-sm font-medium">Signature</p>
            {p.signatureData ? (
              <div className="flex items-center gap-3">
                <img src={p.signatureData} alt="Signature" className="h-16 max-w-60 rounded border bg-white object-contain p-1" />
                <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => signatureInput.current?.click()}>Change</button>
                <button type="button" className={`${secondaryButtonClass} h-9`} aria-label="Remove signature" onClick={() => set('signatureData', null)}>
                  <Trash2 className="h-4 w-4" aria-hidden="true" />
                </button>
              </div>
            ) : (
              <button type="button" className="flex h-20 w-full items-center justify-center gap-2 rounded-lg border-2 border-dashed text-sm text-muted-foreground hover:bg-secondary" onClick={() => signatureInput.current?.click()}>
                <Upload className="h-4 w-4" aria-hidden="true" /> Upload signature image
              </button>
            )}
            <input ref={signatureInput} type="file" accept="image/png,image/jpeg,image/webp" className="hidden" aria-label="Signature file"
              onChange={pick('signatureData', SIGNATURE_MAX_BYTES, 'Signature image must be under 200KB')} />
            <p className="text-xs text-muted-foreground">PNG or JPG, max 200KB. Printed on prescriptions above your name.</p>
          </div>
        </div>
      </Card>
    </>
  );
}
