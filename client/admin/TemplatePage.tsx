import { Check, ImagePlus, Minus, Palette, Plus, RotateCcw, Save, Stamp, Type, Upload, X, Rows3, LayoutList } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { api, errorText } from '../core/apiClient';
import { notices } from '../core/notices';
import { Card, Field, RetryAlert, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { ClinicTabs } from './ClinicTabs';
import { TemplatePreview } from './TemplatePreview';
import {
  ACCENT_SWATCHES,
  FONT_SIZE_MAX,
  FONT_SIZE_MIN,
  MAX_LOGO_BYTES,
  MAX_WATERMARK_LENGTH,
  requestBody,
  resetCopy,
  shownLogo,
  steppedFontSize,
  usableAccent,
  withLoaded,
  type Align,
  type PrescriptionTemplate,
  type TemplateCopy,
} from './prescriptionTemplate';

type Load = 'loading' | 'failed' | 'ready';
/** How long typing pauses before the preview is drawn again. */
export const PREVIEW_PAUSE_MS = 200;
type Tab = 'Header' | 'Content' | 'Footer' | 'Style';
const TABS: Tab[] = ['Header', 'Content', 'Footer', 'Style'];
const ALIGNS: { value: Align; label: string }[] = [
  { value: 'left', label: 'Left' },
  { value: 'center', label: 'Center' },
  { value: 'right', label: 'Right' },
];
const SECTIONS: { key: 'showSymptoms' | 'showDiagnosis' | 'showAdvice' | 'showFee' | 'showQrCode'; label: string }[] = [
  { key: 'showSymptoms', label: 'Chief Complaints' },
  { key: 'showDiagnosis', label: 'Diagnosis' },
  { key: 'showAdvice', label: 'Advice / Notes' },
  { key: 'showFee', label: 'Consultation Fee' },
  { key: 'showQrCode', label: 'QR Code (Next Visit)' },
];
const FONTS = [
  { value: 'Helvetica', label: 'Sans-serif', sample: 'font-sans' },
  { value: 'Times', label: 'Serif', sample: 'font-serif' },
  { value: 'Courier', label: 'Mono', sample: 'font-mono' },
] as const;
const SPACINGS = [
  { value: 'compact', label: 'Compact', hint: 'Tight layout' },
  { value: 'normal', label: 'Normal', hint: 'Default' },
  { value: 'spacious', label: 'Spacious', hint: 'More breathing room' },
] as const;

const choiceClass = (active: boolean) =>
  `flex-1 rounded-lg border px-3 py-2 text-sm font-medium transition ${active ? 'border-primary bg-primary/10 text-primary' : 'border-input bg-white text-foreground hover:bg-secondary'}`;

function Choices<T extends string>({ label, value, options, onChange }: { label: string; value: T; options: readonly { value: T; label: string }[]; onChange: (v: T) => void }) {
  return (
    <div className="space-y-1.5">
      <p className="text-sm font-medium text-foreground">{label}</p>
      <div role="group" aria-label={label} className="flex gap-2">
        {options.map((o) => (
          <button key={o.value} type="button" aria-pressed={value === o.value} className={choiceClass(value === o.value)} onClick={() => onChange(o.value)}>
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function CheckBox({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="flex items-center gap-2 text-sm text-foreground">
      <input type="checkbox" className="h-4 w-4 accent-primary" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {label}
    </label>
  );
}

function Heading({ icon, children }: { icon?: ReactNode; children: ReactNode }) {
  return <h3 className="flex items-center gap-1.5 text-sm font-semibold text-foreground">{icon}{children}</h3>;
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read'));
    reader.readAsDataURL(file);
  });
}

export default function TemplatePage() {
  const [state, setState] = useState<Load>('loading');
  const [copy, setCopy] = useState<TemplateCopy>(() => withLoaded({}));
  const [tab, setTab] = useState<Tab>('Header');
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const fileInput = useRef<HTMLInputElement>(null);

  const load = useCallback(() => {
    api.get<unknown>('/clinic/template').then(
      ({ data }) => {
        setCopy(withLoaded(data));
        setState('ready');
      },
      () => setState('failed'),
    );
  }, []);
  useEffect(load, [load]);
  useEffect(() => () => clearTimeout(savedTimer.current), []);

  // The preview is a whole page of text, rules and watermarks: drawing it on every key made
  // typing lag by seconds in the desktop program (software drawing), and a click into the next
  // field meanwhile split the typed text between two fields. The fields follow every key; the
  // preview follows typing once it pauses, and a click (a switch, a colour) at once.
  const [previewCopy, setPreviewCopy] = useState(copy);
  const typing = useRef(false);
  useEffect(() => {
    const timer = setTimeout(() => setPreviewCopy(copy), typing.current ? PREVIEW_PAUSE_MS : 0);
    return () => clearTimeout(timer);
  }, [copy]);

  const edit = (change: Partial<PrescriptionTemplate>, typed = false) => {
    typing.current = typed;
    setCopy((c) => ({ ...c, ...change }));
    setSaved(false);
  };
  const type = (change: Partial<PrescriptionTemplate>) => edit(change, true);

  // Saving is offered only over a template that was read: saving the defaults shown after a
  // failed load would overwrite the clinic's template and drop its logo.
  const save = async () => {
    setSaving(true);
    try {
      const { data } = await api.patch<unknown>('/clinic/template', requestBody(copy));
      if (data && typeof data === 'object') setCopy(withLoaded(data));
      setSaved(true);
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), 3000);
    } catch (err) {
      notices.error(errorText(err, 'Failed to save template'));
    } finally {
      setSaving(false);
    }
  };

  const chooseLogo = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    if (file.size > MAX_LOGO_BYTES) {
      notices.error('Logo must be under 500KB');
      return;
    }
    try {
      edit({ logoData: await readAsDataUrl(file), logoUrl: null });
    } catch {
      notices.error('The logo could not be read');
    }
  };

  const logo = shownLogo(copy);
  const accentValid = /^#[0-9a-f]{6}$/i.test(copy.accentColor.trim());

  return (
    <section className="mx-auto max-w-6xl space-y-5">
      <ClinicTabs />
      <div className="flex flex-wrap items-center justify-between gap-3">
        <p className="text-sm text-muted-foreground">How every prescription of the clinic looks when printed or sent.</p>
        <div className="flex gap-2">
          <button type="button" className={secondaryButtonClass} onClick={() => edit(resetCopy(copy))} disabled={state !== 'ready'}>
            <RotateCcw className="h-4 w-4" aria-hidden="true" /> Reset
          </button>
          <button type="button" className={primaryButtonClass} onClick={save} disabled={state !== 'ready' || saving}>
            {saved ? <Check className="h-4 w-4" aria-hidden="true" /> : <Save className="h-4 w-4" aria-hidden="true" />}
            {saving ? 'Saving...' : saved ? 'Saved!' : 'Save Template'}
          </button>
        </div>
      </div>
      {state === 'failed' && (
        <RetryAlert
          message="Failed to load the prescription template"
          onRetry={() => {
            setState('loading');
            load();
          }}
        />
      )}
      <div className="grid items-start gap-5 lg:grid-cols-[minmax(0,1fr)_minmax(0,1fr)]" aria-busy={state === 'loading'}>
        <div className="space-y-4">
          <div role="tablist" aria-label="Template settings" className="flex gap-1 rounded-lg bg-muted p-1">
            {TABS.map((t) => (
              <button
                key={t}
                type="button"
                role="tab"
                id={`template-tab-${t}`}
                aria-selected={tab === t}
                aria-controls="template-panel"
                className={`flex-1 rounded-md px-3 py-1.5 text-sm font-medium transition ${tab === t ? 'bg-white text-foreground shadow-sm' : 'text-muted-foreground hover:text-foreground'}`}
                onClick={() => setTab(t)}
              >
                {t}
              </button>
            ))}
          </div>
          <div role="tabpanel" id="template-panel" aria-labelledby={`template-tab-${tab}`}>
            {tab === 'Header' && (
              <Card title="Header Settings">
                <div className="space-y-4">
                  <div className="space-y-2">
                    <Heading icon={<ImagePlus className="h-4 w-4 text-primary" aria-hidden="true" />}>Clinic Logo</Heading>
                    <div className="flex items-center gap-4">
                      {logo ? (
                        <div className="relative h-20 w-20 rounded-lg border bg-white p-1">
                          <img src={logo} alt="Clinic logo" className="h-full w-full object-contain" />
                          <button
                            type="button"
                            aria-label="Remove logo"
                            className="absolute -top-2 -right-2 rounded-full bg-destructive p-1 text-white shadow"
                            onClick={() => edit({ logoData: null, logoUrl: null })}
                          >
                            <X className="h-3 w-3" aria-hidden="true" />
                          </button>
                        </div>
                      ) : (
                        <button type="button" onClick={() => fileInput.current?.click()} className="flex h-20 w-20 flex-col items-center justify-center gap-1 rounded-lg border-2 border-dashed border-input text-xs text-muted-foreground hover:border-primary">
                          <Upload className="h-5 w-5" aria-hidden="true" /> Upload
                        </button>
                      )}
                      <div className="space-y-1">
                        <button type="button" className={secondaryButtonClass} onClick={() => fileInput.current?.click()}>
                          {logo ? 'Change Logo' : 'Select Image'}
                        </button>
                        <p className="text-xs text-muted-foreground">PNG, JPG or SVG. Max 500KB. Recommended: 200x200px.</p>
                      </div>
                      <input ref={fileInput} type="file" accept="image/png,image/jpeg,image/svg+xml" className="hidden" aria-label="Logo file" onChange={chooseLogo} />
                    </div>
                  </div>
                  <Field id="template-title" label="Clinic Name / Title">
                    <input id="template-title" className={inputClass} placeholder="Your Clinic Name" value={copy.headerText} onChange={(e) => type({ headerText: e.target.value })} />
                  </Field>
                  <Field id="template-subtitle" label="Subtitle / Address Line">
                    <textarea id="template-subtitle" rows={2} className={`${inputClass} h-auto py-2`} placeholder="Address, City, Contact..." value={copy.headerSubtitle} onChange={(e) => type({ headerSubtitle: e.target.value })} />
                  </Field>
                  <Choices label="Header Alignment" value={copy.headerAlign} options={ALIGNS} onChange={(v) => edit({ headerAlign: v })} />
                  <div className="space-y-1.5">
                    <p className="text-sm font-medium text-foreground" id="template-font-size">
                      Header Font Size
                    </p>
                    <div className="flex items-center gap-3">
                      <button type="button" aria-label="Smaller header" className={`${secondaryButtonClass} h-9 w-9 px-0`} onClick={() => edit({ headerFontSize: steppedFontSize(copy.headerFontSize, -1) })}>
                        <Minus className="h-4 w-4" aria-hidden="true" />
                      </button>
                      <span className="w-12 text-center text-sm font-semibold" aria-live="polite">
                        {copy.headerFontSize}px
                      </span>
                      <button type="button" aria-label="Larger header" className={`${secondaryButtonClass} h-9 w-9 px-0`} onClick={() => edit({ headerFontSize: steppedFontSize(copy.headerFontSize, 1) })}>
                        <Plus className="h-4 w-4" aria-hidden="true" />
                      </button>
                      <input
                        type="range"
                        aria-labelledby="template-font-size"
                        min={FONT_SIZE_MIN}
                        max={FONT_SIZE_MAX}
                        value={copy.headerFontSize}
                        className="flex-1 accent-primary"
                        onChange={(e) => edit({ headerFontSize: Number(e.target.value) })}
                      />
                    </div>
                  </div>
                  <div className="flex gap-6">
                    <CheckBox label="Show Phone" checked={copy.showClinicPhone} onChange={(v) => edit({ showClinicPhone: v })} />
                    <CheckBox label="Show Email" checked={copy.showClinicEmail} onChange={(v) => edit({ showClinicEmail: v })} />
                  </div>
                </div>
              </Card>
            )}
            {tab === 'Content' && (
              <Card title="Content Settings">
                <div className="space-y-4">
                  <Field id="template-designation" label="Default Doctor Designation" hint="Fallback if doctor hasn't set their own degree in Settings.">
                    <input id="template-designation" className={inputClass} placeholder="e.g. MBBS, MD (Medicine)" value={copy.doctorDesignation} onChange={(e) => type({ doctorDesignation: e.target.value })} />
                  </Field>
                  <Choices
                    label="Paper Size"
                    value={copy.paperSize}
                    options={[
                      { value: 'A4', label: 'A4' },
                      { value: 'A5', label: 'A5' },
                    ]}
                    onChange={(v) => edit({ paperSize: v })}
                  />
                  <div className="space-y-2">
                    <Heading icon={<LayoutList className="h-4 w-4 text-primary" aria-hidden="true" />}>Section Visibility</Heading>
                    <p className="text-xs text-muted-foreground">Toggle which sections appear on the prescription</p>
                    <div className="grid gap-2 sm:grid-cols-2">
                      {SECTIONS.map((s) => (
                        <CheckBox key={s.key} label={s.label} checked={copy[s.key]} onChange={(v) => edit({ [s.key]: v })} />
                      ))}
                    </div>
                  </div>
                </div>
              </Card>
            )}
            {tab === 'Footer' && (
              <Card title="Footer Settings">
                <div className="space-y-4">
                  <Field id="template-footer" label="Footer Text">
                    <textarea id="template-footer" rows={3} className={`${inputClass} h-auto py-2`} placeholder="Thank you for visiting..." value={copy.footerText} onChange={(e) => type({ footerText: e.target.value })} />
                  </Field>
                  <Choices label="Footer Alignment" value={copy.footerAlign} options={ALIGNS} onChange={(v) => edit({ footerAlign: v })} />
                </div>
              </Card>
            )}
            {tab === 'Style' && (
              <Card title="Style & Colors">
                <div className="space-y-5">
                  <div className="space-y-2">
                    <Heading icon={<Palette className="h-4 w-4 text-primary" aria-hidden="true" />}>Accent Color</Heading>
                    <div className="flex items-center gap-2">
                      <input type="color" aria-label="Pick accent color" className="h-11 w-14 cursor-pointer rounded-lg border border-input bg-white p-1" value={usableAccent(copy.accentColor)} onChange={(e) => edit({ accentColor: e.target.value })} />
                      <input
                        aria-label="Accent color"
                        aria-invalid={!accentValid}
                        aria-describedby="template-accent-hint"
                        className={`${inputClass} font-mono`}
                        placeholder="#2563eb"
                        value={copy.accentColor}
                        onChange={(e) => type({ accentColor: e.target.value })}
                      />
                    </div>
                    {!accentValid && (
                      <p id="template-accent-hint" className="text-xs text-red-600">
                        Use # and six hexadecimal digits, e.g. #2563eb
                      </p>
                    )}
                    <div className="flex flex-wrap gap-2">
                      {ACCENT_SWATCHES.map((colour) => (
                        <button
                          key={colour}
                          type="button"
                          aria-label={`Accent ${colour}`}
                          aria-pressed={copy.accentColor.toLowerCase() === colour}
                          className={`h-7 w-7 rounded-full border-2 ${copy.accentColor.toLowerCase() === colour ? 'border-foreground' : 'border-white shadow'}`}
                          style={{ background: colour }}
                          onClick={() => edit({ accentColor: colour })}
                        />
                      ))}
                    </div>
                  </div>
                  <div className="space-y-2">
                    <Heading icon={<Type className="h-4 w-4 text-primary" aria-hidden="true" />}>Font Family</Heading>
                    <div role="group" aria-label="Font Family" className="flex gap-2">
                      {FONTS.map((f) => (
                        <button key={f.value} type="button" aria-pressed={copy.fontFamily === f.value} className={choiceClass(copy.fontFamily === f.value)} onClick={() => edit({ fontFamily: f.value })}>
                          <span className={`block text-lg ${f.sample}`} aria-hidden="true">
                            Aa
                          </span>
                          {f.label}
                        </button>
                      ))}
                    </div>
                    <p className="text-xs text-muted-foreground">Applies to English text. Hindi/Marathi always use Noto Sans.</p>
                  </div>
                  <div className="space-y-2">
                    <Heading icon={<Rows3 className="h-4 w-4 text-primary" aria-hidden="true" />}>Spacing</Heading>
                    <div role="group" aria-label="Spacing" className="flex gap-2">
                      {SPACINGS.map((s) => (
                        <button key={s.value} type="button" aria-pressed={copy.spacing === s.value} className={choiceClass(copy.spacing === s.value)} onClick={() => edit({ spacing: s.value })}>
                          {s.label}
                          <span className="block text-xs font-normal text-muted-foreground">{s.hint}</span>
                        </button>
                      ))}
                    </div>
                  </div>
                  <div className="space-y-2">
                    <Heading icon={<Stamp className="h-4 w-4 text-primary" aria-hidden="true" />}>Watermark</Heading>
                    <input
                      aria-label="Watermark text"
                      className={inputClass}
                      maxLength={MAX_WATERMARK_LENGTH}
                      placeholder="e.g. CONFIDENTIAL, COPY, Clinic Name"
                      value={copy.watermarkText ?? ''}
                      onChange={(e) => type({ watermarkText: e.target.value === '' ? null : e.target.value })}
                    />
                    {copy.watermarkText && (
                      <div className="flex items-center gap-3">
                        <label htmlFor="template-opacity" className="text-sm text-foreground">
                          Opacity
                        </label>
                        <input
                          id="template-opacity"
                          type="range"
                          min={2}
                          max={25}
                          value={copy.watermarkOpacity}
                          className="flex-1 accent-primary"
                          onChange={(e) => edit({ watermarkOpacity: Number(e.target.value) })}
                        />
                        <span className="w-10 text-right text-sm font-semibold">{copy.watermarkOpacity}%</span>
                      </div>
                    )}
                    <p className="text-xs text-muted-foreground">Optional diagonal text watermark across the prescription.</p>
                    {logo && (
                      <div className="space-y-0.5 pt-1">
                        <CheckBox label="Clinic Logo as Watermark" checked={copy.logoWatermarkEnabled} onChange={(v) => edit({ logoWatermarkEnabled: v })} />
                        <p className="pl-6 text-xs text-muted-foreground">Show uploaded clinic logo as a light grey watermark in the center of the prescription.</p>
                      </div>
                    )}
                  </div>
                </div>
              </Card>
            )}
          </div>
        </div>
        <div className="lg:sticky lg:top-4">
          <TemplatePreview template={previewCopy} />
        </div>
      </div>
    </section>
  );
}

