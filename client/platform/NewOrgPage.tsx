import { ArrowLeft, Building2, UserCog } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { PasswordInput } from '../accounts/ui';
import { api, errorText } from '../core/apiClient';
import { Card, ErrorAlert, Field, PageHeading, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { EMPTY_NEW_ORG, newOrgBody, newOrgProblem, type NewOrgForm } from './orgs';

const ORG_FIELDS: { key: keyof NewOrgForm; label: string; type?: string; placeholder?: string }[] = [
  { key: 'name', label: 'Organization Name *', placeholder: 'City Hospital' },
  { key: 'address', label: 'Address *', placeholder: '123 Main Street' },
  { key: 'city', label: 'City *' },
  { key: 'state', label: 'State *' },
  { key: 'pincode', label: 'Pincode *' },
  { key: 'phone', label: 'Phone *', type: 'tel', placeholder: '+91-9876543210' },
  { key: 'email', label: 'Organization Email *', type: 'email' },
];

export default function NewOrgPage() {
  const navigate = useNavigate();
  const [form, setForm] = useState<NewOrgForm>(EMPTY_NEW_ORG);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const set = (key: keyof NewOrgForm) => (value: string) => setForm((f) => ({ ...f, [key]: value }));
  const allAdmin = form.adminName !== '' && form.adminEmail !== '' && form.adminPassword !== '';

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const problem = newOrgProblem(form);
    if (problem) {
      setError(problem);
      return;
    }
    setError('');
    setBusy(true);
    api.post('/orgs', newOrgBody(form)).then(
      () => navigate('/superadmin/orgs'),
      (err: unknown) => {
        setError(errorText(err, 'Failed to create organization'));
        setBusy(false);
      },
    );
  };

  return (
    <form className="mx-auto max-w-3xl space-y-5" onSubmit={submit}>
      <button type="button" className={secondaryButtonClass} onClick={() => navigate(-1)}>
        <ArrowLeft className="h-4 w-4" aria-hidden="true" /> Back
      </button>
      <PageHeading>New Organization</PageHeading>
      {error && <ErrorAlert>{error}</ErrorAlert>}
      <Card title="Organization Details" icon={<Building2 className="h-5 w-5 text-primary" aria-hidden="true" />}>
        <div className="grid gap-4 sm:grid-cols-2">
          {ORG_FIELDS.map((f) => (
            <Field key={f.key} id={`org-${f.key}`} label={f.label}>
              <input
                id={`org-${f.key}`}
                className={inputClass}
                type={f.type ?? 'text'}
                required
                placeholder={f.placeholder}
                value={form[f.key]}
                onChange={(e) => set(f.key)(e.target.value)}
              />
            </Field>
          ))}
        </div>
      </Card>
      <Card title="Admin Account" icon={<UserCog className="h-5 w-5 text-primary" aria-hidden="true" />}>
        <p className="mb-4 text-sm text-muted-foreground">
          Create an account for the organization's administrator, who manages its doctors and staff. You can also leave these fields empty and add users later from
          the organization's detail page.
        </p>
        <div className="grid gap-4 sm:grid-cols-2">
          <Field id="org-adminName" label="Admin Name">
            <input id="org-adminName" className={inputClass} value={form.adminName} onChange={(e) => set('adminName')(e.target.value)} />
          </Field>
          <Field id="org-adminEmail" label="Admin Email">
            <input id="org-adminEmail" type="email" className={inputClass} value={form.adminEmail} onChange={(e) => set('adminEmail')(e.target.value)} />
          </Field>
          <Field id="org-adminPassword" label="Temporary Password">
            <PasswordInput
              id="org-adminPassword"
              placeholder="Min 6 characters"
              autoComplete="new-password"
              value={form.adminPassword}
              onChange={(e) => set('adminPassword')(e.target.value)}
            />
          </Field>
        </div>
        {allAdmin && <p className="mt-3 text-sm text-amber-700">Admin will be prompted to change password on first login.</p>}
      </Card>
      <div className="flex justify-end">
        <button type="submit" className={primaryButtonClass} disabled={busy}>
          {busy ? 'Creating...' : 'Create Organization'}
        </button>
      </div>
    </form>
  );
}
