import { Languages } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiClient';
import { notices } from '../../core/notices';
import { Card, Field, inputClass } from '../../core/ui';
import { announcementLanguages, resolveAnnouncementLanguage } from '../../records';
import type { ClinicDefaults, EditForm, SettingsForm } from './settingsForm';
import { ManufacturerPicker } from './ManufacturerPicker';
import { TEMPLATE_MAX_LENGTH, type DoctorPreferences } from './doctorPreferences';

const PRIMARY = ['en', 'mr', 'hi'];
const REGIONAL = announcementLanguages.filter((l) => !PRIMARY.includes(l.code)).sort((a, b) => a.name.localeCompare(b.name));
const languageName = (code: string) => resolveAnnouncementLanguage(code).name;

interface Translation {
  translated?: string;
  wasTranslated?: boolean;
}

export function PreferencesTab({ form, edit, clinic, sponsored }: { form: SettingsForm; edit: EditForm; clinic: ClinicDefaults; sponsored: boolean }) {
  const p = form.prefs;
  const [translating, setTranslating] = useState<string | null>(null);
  const set = <K extends keyof DoctorPreferences>(key: K, value: DoctorPreferences[K]) => edit((f) => ({ ...f, prefs: { ...f.prefs, [key]: value } }));

  const translate = async (target: string) => {
    const keys = (['announcementTemplate', 'nextPatientTemplate'] as const).filter((k) => p[k]);
    if (!keys.length) return;
    const name = languageName(target);
    setTranslating(name);
    try {
      const answers = await Promise.all(keys.map((k) => api.post<Translation>('/users/me/translate-template', { text: p[k], targetLang: target })));
      // Wording of the doctor's own comes back as it was: saying "translated" would be untrue.
      if (answers.some(({ data }) => typeof data?.translated !== 'string' || data.wasTranslated === false)) throw new Error('not translated');
      edit((f) => {
        const prefs = { ...f.prefs };
        keys.forEach((k, i) => (prefs[k] = answers[i].data.translated as string));
        return { ...f, prefs };
      });
      notices.success(`Templates translated to ${name}`);
    } catch {
      notices.error('Translation failed — please update templates manually');
    } finally {
      setTranslating(null);
    }
  };

  const chooseLanguage = (value: string) => {
    const previous = p.announcementLanguage ?? '';
    set('announcementLanguage', value || null);
    if (value && value !== previous) void translate(value);
  };

  const templateField = (key: 'announcementTemplate' | 'nextPatientTemplate', id: string, placeholder: string) => (
    <textarea id={id} rows={2} className={`${inputClass} h-auto py-2.5`} maxLength={TEMPLATE_MAX_LENGTH} placeholder={placeholder} disabled={!!translating}
      value={p[key] ?? ''} onChange={(e) => set(key, e.target.value || null)} />
  );

  return (
    <>
      <Card title="Announcements">
        <div className="space-y-4" data-tour="voice-settings">
          <div className="grid gap-4 sm:grid-cols-2">
            <Field id="settings-announcement-language" label="Language">
              <select id="settings-announcement-language" className={inputClass} value={p.announcementLanguage ?? ''} onChange={(e) => chooseLanguage(e.target.value)}>
                <option value="">Use clinic default ({languageName(clinic.announcementLanguage)})</option>
                <optgroup label="Primary">
                  {PRIMARY.map((code) => <option key={code} value={code}>{languageName(code)}</option>)}
                </optgroup>
                <optgroup label="Regional Languages">
                  {REGIONAL.map((l) => <option key={l.code} value={l.code}>{l.name}</option>)}
                </optgroup>
              </select>
            </Field>
            <Field id="settings-voice" label="Voice">
              <select id="settings-voice" className={inputClass} value={p.voiceGender ?? ''} onChange={(e) => set('voiceGender', (e.target.value || null) as DoctorPreferences['voiceGender'])}>
                <option value="">Use clinic default ({clinic.voiceGender === 'male' ? 'Male' : 'Female'})</option>
                <option value="female">Female</option>
                <option value="male">Male</option>
              </select>
            </Field>
          </div>
          <div className="space-y-1.5">
            <div className="flex items-center justify-between gap-2">
              <label htmlFor="settings-call-template" className="text-sm font-medium">Custom Announcement Message</label>
              {p.announcementTemplate && p.announcementLanguage && (
                <button type="button" className="inline-flex items-center gap-1 text-xs font-medium text-primary hover:underline" disabled={!!translating} onClick={() => void translate(p.announcementLanguage as string)}>
                  <Languages className="h-3.5 w-3.5" aria-hidden="true" /> Translate to {languageName(p.announcementLanguage)}
                </button>
              )}
            </div>
            {templateField('announcementTemplate', 'settings-call-template', 'e.g. Token number {token}, {name}, please come to the consultation room')}
            <p className="text-xs text-muted-foreground">Use {'{token}'} for the token number and {'{name}'} for the patient name. Leave empty to use the default announcement.</p>
          </div>
          <Field id="settings-next-template" label={'Custom "Next Patient" Message'} hint="Played after the main announcement.">
            {templateField('nextPatientTemplate', 'settings-next-template', 'e.g. Next is token {token}, {name}, please be ready')}
          </Field>
          {translating && <p className="text-sm text-muted-foreground" role="status">Translating templates to {translating}...</p>}
          <p className="rounded-lg bg-secondary px-3 py-2 text-xs text-secondary-foreground">
            Your selection overrides the clinic default set by admin. Applies to your kiosk and staff announcements only.
          </p>
        </div>
      </Card>

      <Card title="Prescription / AI Language">
        <div data-tour="prescription-lang">
          <Field id="settings-prescription-language" label="Prescription / AI Language" hint="Used for AI diagnosis, medicine instructions, and PDF prescriptions. Overrides the clinic default.">
            <select id="settings-prescription-language" className={inputClass} value={p.prescriptionLanguage ?? ''} onChange={(e) => set('prescriptionLanguage', e.target.value || null)}>
              <option value="">Use clinic default ({languageName(clinic.prescriptionLanguage)})</option>
              {PRIMARY.map((code) => <option key={code} value={code}>{languageName(code)}</option>)}
            </select>
          </Field>
        </div>
      </Card>

      <Card title="Preferred Medicine Brands">
        <ManufacturerPicker chosen={p.preferredManufacturers ?? []} sponsored={sponsored} onChange={(list) => set('preferredManufacturers', list)} />
      </Card>

      <Card title="Automated Patient Follow-Up"
        aside={
          <button type="button" role="switch" aria-checked={p.followUpEnabled !== false} aria-label="Toggle automated follow-up messages"
            className={`relative h-6 w-11 rounded-full transition ${p.followUpEnabled !== false ? 'bg-primary' : 'bg-input'}`}
            onClick={() => set('followUpEnabled', p.followUpEnabled === false)}>
            <span className={`absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all ${p.followUpEnabled !== false ? 'left-[22px]' : 'left-0.5'}`} />
          </button>
        }>
        {p.followUpEnabled !== false ? (
          <div className="space-y-2 text-sm">
            <p>Patients receive an automatic WhatsApp message 3 days after consultation (or on the follow-up date you set). Each message uses 1 WhatsApp credit.</p>
            <p className="font-medium">How it works:</p>
            <ul className="list-disc space-y-1 pl-5 text-muted-foreground">
              <li>Patient receives a WhatsApp message asking about their health</li>
              <li>They can reply: "Feeling better" or "Need follow-up"</li>
              <li>Responses appear on your dashboard with satisfaction analytics</li>
              <li>Set a custom follow-up date per consultation, or the default 3-day reminder is used</li>
            </ul>
          </div>
        ) : (
          <p className="text-sm text-muted-foreground">Follow-up messages are disabled. Patients will not receive automated check-in messages after consultations.</p>
        )}
      </Card>
    </>
  );
}
