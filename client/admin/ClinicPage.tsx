import { Check, Save } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { api } from '../core/apiClient';
import { notices } from '../core/notices';
import { Card, Field, RetryAlert, inputClass, primaryButtonClass } from '../core/ui';
import { ClinicTabs } from './ClinicTabs';
import { LANGUAGE_GROUPS, VOICE_OPTIONS, parseFee, shown, withEdit, type ClinicRecord } from './clinicProfile';

type Load = 'loading' | 'failed' | 'ready';

export default function ClinicPage() {
  const [state, setState] = useState<Load>('loading');
  const [record, setRecord] = useState<ClinicRecord>({});
  // The fee as typed, so that "5." can become "5.5"; the copy holds its parsed value.
  const [feeText, setFeeText] = useState('');
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const load = useCallback(() => {
    api.get<ClinicRecord>('/clinic').then(
      ({ data }) => {
        const loaded = data && typeof data === 'object' ? data : {};
        setRecord(loaded);
        setFeeText(shown(loaded).consultationFee);
        setState('ready');
      },
      () => setState('failed'),
    );
  }, []);
  useEffect(load, [load]);
  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const edit = <K extends keyof ClinicRecord>(key: K, value: ClinicRecord[K]) => setRecord((r) => withEdit(r, key, value));

  const save = async (e: FormEvent) => {
    e.preventDefault();
    setSaving(true);
    try {
      await api.patch('/clinic', record);
      notices.success('Profile saved successfully');
      setSaved(true);
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), 2000);
    } catch {
      notices.error('Failed to save profile. Please try again.');
    } finally {
      setSaving(false);
    }
  };

  const v = shown(record);

  return (
    <section className="mx-auto max-w-4xl space-y-5">
      <ClinicTabs />
      {state === 'loading' && (
        <div className="grid gap-4 rounded-xl border bg-card p-6 sm:grid-cols-2" aria-busy="true" aria-label="Loading clinic profile">
          {Array.from({ length: 8 }, (_, i) => (
            <div key={i} className="space-y-2">
              <div className="h-4 w-24 animate-pulse rounded bg-muted" />
              <div className="h-11 animate-pulse rounded-lg bg-muted" />
            </div>
          ))}
        </div>
      )}
      {state === 'failed' && (
        <RetryAlert
          message="Failed to load clinic profile"
          onRetry={() => {
            setState('loading');
            load();
          }}
        />
      )}
      {state === 'ready' && (
        <form onSubmit={save} className="space-y-5">
          <Card title="Clinic Details">
            <div className="grid gap-4 sm:grid-cols-2">
              <Field id="clinic-name" label="Clinic Name">
                <input id="clinic-name" className={inputClass} value={v.name} onChange={(e) => edit('name', e.target.value)} />
              </Field>
              <Field id="clinic-phone" label="Phone">
                <input id="clinic-phone" className={inputClass} value={v.phone} onChange={(e) => edit('phone', e.target.value)} />
              </Field>
              <Field id="clinic-email" label="Email">
                <input id="clinic-email" type="email" className={inputClass} value={v.email} onChange={(e) => edit('email', e.target.value)} />
              </Field>
              <Field id="clinic-fee" label="Consultation Fee (₹)">
                <input
                  id="clinic-fee"
                  type="number"
                  min={0}
                  step="any"
                  className={inputClass}
                  value={feeText}
                  onChange={(e) => {
                    setFeeText(e.target.value);
                    edit('consultationFee', parseFee(e.target.value));
                  }}
                />
              </Field>
              <div className="sm:col-span-2">
                <Field id="clinic-address" label="Address">
                  <input id="clinic-address" className={inputClass} value={v.address} onChange={(e) => edit('address', e.target.value)} />
                </Field>
              </div>
              <Field id="clinic-city" label="City">
                <input id="clinic-city" className={inputClass} value={v.city} onChange={(e) => edit('city', e.target.value)} />
              </Field>
            </div>
          </Card>
          <Card title="Voice Announcements">
            <div className="grid gap-4 sm:grid-cols-2">
              <Field id="clinic-language" label="Announcement Language">
                <select id="clinic-language" className={inputClass} value={v.announcementLanguage} onChange={(e) => edit('announcementLanguage', e.target.value)}>
                  {LANGUAGE_GROUPS.map((g) => (
                    <optgroup key={g.label} label={g.label}>
                      {g.options.map((o) => (
                        <option key={o.value} value={o.value}>
                          {o.label}
                        </option>
                      ))}
                    </optgroup>
                  ))}
                </select>
              </Field>
              <Field id="clinic-voice" label="Voice Gender">
                <select id="clinic-voice" className={inputClass} value={v.voiceGender} onChange={(e) => edit('voiceGender', e.target.value)}>
                  {VOICE_OPTIONS.map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </select>
              </Field>
              <label className="flex items-center gap-2 text-sm font-medium text-foreground sm:col-span-2">
                <input type="checkbox" className="h-4 w-4 accent-primary" checked={v.announcementsEnabled} onChange={(e) => edit('announcementsEnabled', e.target.checked)} />
                Enable Voice Announcements
              </label>
            </div>
          </Card>
          <div className="flex justify-end">
            <button type="submit" disabled={saving} className={primaryButtonClass}>
              {saved ? <Check className="h-4 w-4" aria-hidden="true" /> : <Save className="h-4 w-4" aria-hidden="true" />}
              {saving ? 'Saving...' : saved ? 'Saved!' : 'Save Changes'}
            </button>
          </div>
        </form>
      )}
    </section>
  );
}
