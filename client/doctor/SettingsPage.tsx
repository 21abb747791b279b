import { Check, Save } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { api, errorText } from '../core/apiClient';
import { notices } from '../core/notices';
import { useSession } from '../core/session';
import { PageHeading, RetryAlert, primaryButtonClass } from '../core/ui';
import { KioskTab } from './settings/KioskTab';
import { PreferencesTab } from './settings/PreferencesTab';
import { ProfileTab } from './settings/ProfileTab';
import { kioskPatch, preferencesPatch, type DoctorPreferences } from './settings/doctorPreferences';
import { formOf, type ClinicDefaults, type EditForm, type SettingsForm } from './settings/settingsForm';

const TABS = ['Profile', 'Preferences', 'Kiosk'] as const;
type Tab = (typeof TABS)[number];

export default function SettingsPage() {
  const { user, updateUser } = useSession();
  const [state, setState] = useState<'loading' | 'failed' | 'ready'>('loading');
  const [tab, setTab] = useState<Tab>('Profile');
  const [clinic, setClinic] = useState<ClinicDefaults>({ announcementLanguage: 'mr', prescriptionLanguage: 'en', voiceGender: 'female', kioskEnabled: false });
  const [form, setForm] = useState<SettingsForm | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const load = useCallback(() => {
    Promise.all([api.get<Partial<ClinicDefaults>>('/clinic/profile'), api.get<DoctorPreferences>('/users/me/preferences')]).then(
      ([{ data: profile }, { data: prefs }]) => {
        const defaults: ClinicDefaults = {
          announcementLanguage: profile?.announcementLanguage || 'mr',
          prescriptionLanguage: profile?.prescriptionLanguage || 'en',
          voiceGender: profile?.voiceGender || 'female',
          kioskEnabled: profile?.kioskEnabled === true,
        };
        setClinic(defaults);
        setForm(formOf(prefs, defaults));
        setState('ready');
      },
      () => setState('failed'),
    );
  }, []);
  useEffect(load, [load]);
  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const edit: EditForm = useCallback((change) => setForm((f) => (f ? change(f) : f)), []);

  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (!form) return;
    setSaving(true);
    const kiosk = kioskPatch(clinic.kioskEnabled, form.kioskEnabled);
    try {
      const [{ data }] = await Promise.all([
        api.patch<Partial<DoctorPreferences>>('/users/me/preferences', preferencesPatch(form.prefs)),
        kiosk ? api.patch('/clinic/profile', kiosk) : Promise.resolve(null),
      ]);
      if (kiosk) setClinic((c) => ({ ...c, kioskEnabled: kiosk.kioskEnabled }));
      updateUser({
        ...(data?.name ? { name: data.name } : {}),
        ...(data?.email ? { email: data.email } : {}),
        profilePhotoUrl: form.prefs.profilePhotoUrl || null,
      });
      if (data?.kioskUrl) edit((f) => ({ ...f, prefs: { ...f.prefs, kioskUrl: data.kioskUrl } }));
      notices.success('Settings saved successfully');
      setSaved(true);
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), 3000);
    } catch (err) {
      notices.error(errorText(err, 'Failed to save settings. Please try again.'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="mx-auto max-w-4xl space-y-5">
      <PageHeading>Settings</PageHeading>
      {state === 'loading' && <div className="h-64 animate-pulse rounded-xl border bg-muted" aria-busy="true" aria-label="Loading settings" />}
      {state === 'failed' && (
        <RetryAlert
          message="Failed to load settings"
          onRetry={() => {
            setState('loading');
            load();
          }}
        />
      )}
      {state === 'ready' && form && (
        <form onSubmit={save} className="space-y-5">
          {!form.prefs.qualification && (
            <p className="rounded-lg border border-warm-amber/40 bg-amber-50 px-3.5 py-3 text-sm text-amber-900" role="note">
              <strong>Set your qualification</strong> — Select your qualification below to get specialty-specific symptoms in kiosk and AI-tailored prescriptions.
            </p>
          )}
          <div role="tablist" aria-label="Settings sections" className="inline-flex rounded-lg border bg-secondary p-1">
            {TABS.map((t) => (
              <button key={t} type="button" role="tab" aria-selected={tab === t} onClick={() => setTab(t)}
                className={`rounded-md px-4 py-1.5 text-sm font-medium transition ${tab === t ? 'bg-white text-foreground shadow-sm' : 'text-muted-foreground hover:text-foreground'}`}>
                {t}
              </button>
            ))}
          </div>
          <div role="tabpanel" aria-label={tab} className="space-y-5">
            {tab === 'Profile' && <ProfileTab form={form} edit={edit} />}
            {tab === 'Preferences' && <PreferencesTab form={form} edit={edit} clinic={clinic} sponsored={!!user?.pharmaId} />}
            {tab === 'Kiosk' && <KioskTab form={form} edit={edit} orgId={user?.orgId ?? null} userId={user?.id ?? ''} />}
          </div>
          <div className="flex items-center gap-3">
            <button type="submit" className={primaryButtonClass} disabled={saving}>
              <Save className="h-4 w-4" aria-hidden="true" /> {saving ? 'Saving...' : 'Save Settings'}
            </button>
            {saved && (
              <p className="flex items-center gap-1.5 text-sm font-medium text-success" role="status">
                <Check className="h-4 w-4" aria-hidden="true" /> Settings saved successfully!
              </p>
            )}
          </div>
        </form>
      )}
    </section>
  );
}
