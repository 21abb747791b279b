import { Check, Copy, Plus, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { notices } from '../../core/notices';
import { Card, inputClass, primaryButtonClass, secondaryButtonClass } from '../../core/ui';
import { CUSTOM_SYMPTOM_MAX_LENGTH, makeCustomSymptom, symptomCatalog } from '../../records';
import type { EditForm, SettingsForm } from './settingsForm';
import { coversAllCategories, degreeChips, isStandardQualification, relevantCategories, symptomsOfCategories, toggleSymptom, type SymptomInputMode } from './doctorPreferences';

const MODES: { value: SymptomInputMode; label: string }[] = [
  { value: 'both', label: 'Checklist + Text (Recommended)' },
  { value: 'checklist', label: 'Checklist Only' },
  { value: 'text', label: 'Text Only' },
];

export function KioskTab({ form, edit, orgId, userId }: { form: SettingsForm; edit: EditForm; orgId: string | null; userId: string }) {
  const p = form.prefs;
  const mode = p.symptomInputMode ?? 'both';
  const [copied, setCopied] = useState(false);
  const [english, setEnglish] = useState('');
  const [hindi, setHindi] = useState('');
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const chips = degreeChips(p.degree);
  const hasStandard = chips.some(isStandardQualification);
  const relevant = relevantCategories(chips);
  const tailored = hasStandard && !coversAllCategories(relevant);
  // The link is opened on other devices, so it carries the service's public address.
  const kioskUrl = p.kioskUrl || `${window.location.origin}/kiosk/${orgId}?doctor=${userId}`;

  const setChecklist = (checklist: string[] | null, byHand: boolean) => edit((f) => ({ ...f, checklistByHand: byHand, prefs: { ...f.prefs, symptomChecklist: checklist } }));

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(kioskUrl);
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), 2000);
    } catch {
      notices.error('Could not copy the link');
    }
  };

  const addCustom = () => {
    const symptom = makeCustomSymptom(english, hindi);
    const current = p.customSymptoms ?? [];
    if (current.some((s) => s.id === symptom.id)) {
      notices.error('This custom symptom already exists');
      return;
    }
    edit((f) => ({ ...f, prefs: { ...f.prefs, customSymptoms: [...(f.prefs.customSymptoms ?? []), symptom] } }));
    setEnglish('');
    setHindi('');
  };

  return (
    <Card title="Self-Service Kiosk"
      aside={
        <button type="button" role="switch" aria-checked={form.kioskEnabled} aria-label="Self-Service Kiosk"
          className={`relative h-6 w-11 rounded-full transition ${form.kioskEnabled ? 'bg-primary' : 'bg-input'}`}
          onClick={() => edit((f) => ({ ...f, kioskEnabled: !f.kioskEnabled }))}>
          <span className={`absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all ${form.kioskEnabled ? 'left-[22px]' : 'left-0.5'}`} />
        </button>
      }>
      <div className="space-y-5" data-tour="kiosk-section">
        <p className="text-sm text-muted-foreground">Patients can self-register via tablet, kiosk screen, or QR code on their phone.</p>
        {form.kioskEnabled && orgId && (
          <div className="space-y-1.5">
            <label htmlFor="settings-kiosk-url" className="block text-sm font-medium">Kiosk URL</label>
            <div className="flex gap-2">
              <input id="settings-kiosk-url" readOnly className={inputClass} value={kioskUrl} />
              <button type="button" className={secondaryButtonClass} aria-label="Copy kiosk URL" onClick={() => void copy()}>
                {copied ? <Check className="h-4 w-4 text-success" aria-hidden="true" /> : <Copy className="h-4 w-4" aria-hidden="true" />}
              </button>
            </div>
            <p className="text-xs text-muted-foreground">Share this URL with patients or open it on a tablet at your clinic reception.</p>
          </div>
        )}
        {form.kioskEnabled && (
          <div className="space-y-3">
            <h3 className="font-heading text-base font-semibold">Patient Symptom Input</h3>
            <p className="text-sm text-muted-foreground">How should patients describe their symptoms on the kiosk?</p>
            <div className="flex flex-wrap gap-2" role="radiogroup" aria-label="Patient Symptom Input">
              {MODES.map((m) => (
                <button key={m.value} type="button" role="radio" aria-checked={mode === m.value}
                  className={`rounded-lg border px-3.5 py-2 text-sm font-medium ${mode === m.value ? 'border-primary bg-primary/10 text-primary' : 'bg-white hover:bg-secondary'}`}
                  onClick={() => edit((f) => ({ ...f, prefs: { ...f.prefs, symptomInputMode: m.value } }))}>
                  {m.label}
                </button>
              ))}
            </div>
          </div>
        )}
        {form.kioskEnabled && mode !== 'text' && (
          <div className="space-y-3">
            <div className="flex flex-wrap items-center justify-between gap-2">
              <h3 className="font-heading text-base font-semibold">Symptom Checklist</h3>
              <div className="flex flex-wrap gap-2">
                {tailored && <button type="button" className={`${secondaryButtonClass} h-8 text-xs`} onClick={() => setChecklist(symptomsOfCategories(relevant), false)}>Match to Specialization</button>}
                <button type="button" className={`${secondaryButtonClass} h-8 text-xs`} onClick={() => setChecklist(null, true)}>Select All</button>
                <button type="button" className={`${secondaryButtonClass} h-8 text-xs`} onClick={() => setChecklist([], true)}>Deselect All</button>
                <button type="button" className={`${secondaryButtonClass} h-8 text-xs`}
                  onClick={() => edit((f) => ({ ...f, checklistByHand: false, prefs: { ...f.prefs, symptomChecklist: null, customSymptoms: null, symptomInputMode: 'both' } }))}>
                  Reset
                </button>
              </div>
            </div>
            <p className="text-xs text-muted-foreground">
              Select which symptoms patients can choose from. Deselected symptoms will be hidden on the kiosk.
              {tailored && ` Relevant categories for your specialization: ${symptomCatalog.filter((c) => relevant.includes(c.id)).map((c) => c.en).join(', ')}`}
            </p>
            {symptomCatalog.map((category) => {
              const isRelevant = tailored && relevant.includes(category.id);
              return (
                <div key={category.id} className={`space-y-2 ${tailored && !isRelevant ? 'opacity-50' : ''}`}>
                  <p className="text-sm font-medium">
                    {category.en} <span className="text-muted-foreground">({category.hi})</span>
                    {isRelevant && <span className="ml-2 rounded bg-teal-light px-1.5 py-0.5 text-xs text-teal">Your specialty</span>}
                  </p>
                  <div className="flex flex-wrap gap-1.5">
                    {category.symptoms.map((s) => {
                      const on = p.symptomChecklist === null || p.symptomChecklist.includes(s.id);
                      return (
                        <button key={s.id} type="button" aria-pressed={on} onClick={() => setChecklist(toggleSymptom(p.symptomChecklist, s.id), true)}
                          className={`rounded-full border px-3 py-1 text-xs ${on ? 'border-primary bg-primary/10 text-primary' : 'bg-white text-muted-foreground line-through'}`}>
                          {s.en} / {s.hi}
                        </button>
                      );
                    })}
                  </div>
                </div>
              );
            })}
          </div>
        )}
        {form.kioskEnabled && (
          <div className="space-y-3">
            <h3 className="font-heading text-base font-semibold">Custom Symptoms</h3>
            <p className="text-sm text-muted-foreground">Add specialty-specific symptoms (e.g., Sugar Checkup, BP Checkup).</p>
            <div className="flex flex-wrap items-end gap-2">
              <label className="min-w-40 flex-1 space-y-1 text-sm font-medium">
                <span>English</span>
                <input className={inputClass} value={english} maxLength={CUSTOM_SYMPTOM_MAX_LENGTH} placeholder="e.g. Sugar Checkup" onChange={(e) => setEnglish(e.target.value)} />
              </label>
              <label className="min-w-40 flex-1 space-y-1 text-sm font-medium">
                <span>Hindi</span>
                <input className={inputClass} value={hindi} maxLength={CUSTOM_SYMPTOM_MAX_LENGTH} placeholder="e.g. शुगर जांच" onChange={(e) => setHindi(e.target.value)} />
              </label>
              <button type="button" className={primaryButtonClass} disabled={!english.trim() || !hindi.trim()} onClick={addCustom}>
                <Plus className="h-4 w-4" aria-hidden="true" /> Add
              </button>
            </div>
            {!!p.customSymptoms?.length && (
              <div className="flex flex-wrap gap-2">
                {p.customSymptoms.map((s) => (
                  <span key={s.id} className="inline-flex items-center gap-1 rounded-full bg-secondary px-3 py-1 text-xs">
                    {s.en} / {s.hi}
                    <button type="button" aria-label={`Remove ${s.en}`} onClick={() => edit((f) => ({ ...f, prefs: { ...f.prefs, customSymptoms: (f.prefs.customSymptoms ?? []).filter((c) => c.id !== s.id) } }))}>
                      <X className="h-3 w-3" aria-hidden="true" />
                    </button>
                  </span>
                ))}
              </div>
            )}
          </div>
        )}
      </div>
    </Card>
  );
}
