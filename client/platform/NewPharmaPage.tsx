import { ArrowLeft, CheckCircle2, Info } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { api, errorText } from '../core/apiClient';
import { ErrorAlert, Field, PageHeading, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { BRAND_SWITCHES, EMPTY_COMPANY_FORM, companyBody, isEmailAddress, type BrandingConfig, type CompanyForm } from './pharmaPartners';

type AdminForm = { adminName: string; adminEmail: string };
const EMPTY_ADMIN: AdminForm = { adminName: '', adminEmail: '' };

function StepCard({ step, title, subtitle, highlight, children }: { step: number; title: string; subtitle: string; highlight?: boolean; children: ReactNode }) {
  return (
    <section className={`rounded-xl border p-4 shadow-sm sm:p-6 ${highlight ? 'border-blue-300 bg-blue-50/40' : 'bg-card'}`} aria-label={title}>
      <div className="mb-4 flex items-start gap-3">
        <span aria-hidden="true" className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-sm font-bold text-white ${highlight ? 'bg-blue-600' : 'bg-slate-800'}`}>
          {step}
        </span>
        <div>
          <h2 className="font-heading text-lg font-semibold text-foreground">{title}</h2>
          <p className="text-sm text-muted-foreground">{subtitle}</p>
        </div>
      </div>
      {children}
    </section>
  );
}

export default function NewPharmaPage() {
  const navigate = useNavigate();
  const [company, setCompany] = useState<CompanyForm>(EMPTY_COMPANY_FORM);
  const [admin, setAdmin] = useState<AdminForm>(EMPTY_ADMIN);
  const [branding, setBranding] = useState<BrandingConfig>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [created, setCreated] = useState<AdminForm | null>(null);

  const text = (key: keyof CompanyForm, label: string, opts: { required?: boolean; placeholder?: string; hint?: string; type?: string } = {}) => (
    <Field id={`pharma-${key}`} label={label} hint={opts.hint}>
      <input
        id={`pharma-${key}`}
        type={opts.type ?? 'text'}
        required={opts.required}
        className={inputClass}
        placeholder={opts.placeholder}
        value={company[key]}
        onChange={(e) => setCompany({ ...company, [key]: e.target.value })}
      />
    </Field>
  );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError('');
    const required: Array<[string, string]> = [
      [company.name, 'Company Name'],
      [company.brandName, 'Brand Name'],
      [company.contactEmail, 'Company Contact Email'],
      [company.contactPhone, 'Company Phone'],
      [company.address, 'Address'],
      [company.city, 'City'],
      [company.state, 'State'],
      [company.pincode, 'Pincode'],
      [admin.adminName, 'Admin Full Name'],
      [admin.adminEmail, 'Admin Login Email'],
    ];
    const missing = required.find(([v]) => !v.trim());
    if (missing) return setError(`${missing[1]} is required`);
    if (!isEmailAddress(company.contactEmail)) return setError('Enter a valid company contact email');
    if (!isEmailAddress(admin.adminEmail)) return setError('Enter a valid admin login email');
    setBusy(true);
    try {
      await api.post('/pharma/companies', { ...companyBody(company, branding), adminName: admin.adminName, adminEmail: admin.adminEmail });
      setCreated(admin);
    } catch (err) {
      setError(errorText(err, 'Failed to create pharma company'));
    } finally {
      setBusy(false);
    }
  };

  if (created) {
    return (
      <section className="mx-auto max-w-2xl">
        <div className="space-y-4 rounded-xl border bg-card p-6 shadow-sm" role="status">
          <CheckCircle2 className="h-10 w-10 text-emerald-600" aria-hidden="true" />
          <h1 className="font-heading text-xl font-bold text-foreground">Pharma Partner Created Successfully</h1>
          <p className="font-medium text-foreground">What happens next:</p>
          <ul className="list-disc space-y-2 pl-5 text-sm text-muted-foreground">
            <li>
              A setup invite email has been sent to <strong className="text-foreground">{created.adminEmail}</strong> ({created.adminName}).
            </li>
            <li>The admin will receive a link to set their password and access the Pharma Dashboard. The link expires in 72 hours.</li>
            <li>You can manage this account, resend the invite, or change the admin email from the pharma detail page.</li>
          </ul>
          <div className="flex flex-wrap gap-2">
            <button type="button" className={primaryButtonClass} onClick={() => navigate('/superadmin/pharma')}>
              View All Partners
            </button>
            <button
              type="button"
              className={secondaryButtonClass}
              onClick={() => {
                setCompany(EMPTY_COMPANY_FORM);
                setAdmin(EMPTY_ADMIN);
                setCreated(null);
              }}
            >
              Create Another
            </button>
          </div>
        </div>
      </section>
    );
  }

  return (
    <section className="mx-auto max-w-3xl space-y-5">
      <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => navigate(-1)}>
        <ArrowLeft className="h-4 w-4" aria-hidden="true" /> Back
      </button>
      <div>
        <PageHeading>New Pharma Partner</PageHeading>
        <p className="text-sm text-muted-foreground">Register a new pharmaceutical company and create their admin account. The admin will receive an email invite to set up their account.</p>
      </div>
      <form className="space-y-5" onSubmit={(e) => void submit(e)} noValidate>
        {error && <ErrorAlert>{error}</ErrorAlert>}
        <StepCard step={1} title="Company Details" subtitle="Basic information about the pharma company">
          <div className="grid gap-4 sm:grid-cols-2">
            {text('name', 'Company Name *', { required: true })}
            {text('brandName', 'Brand Name *', { required: true })}
            {text('brandTagline', 'Brand Tagline')}
            {text('contactEmail', 'Company Contact Email *', { required: true, type: 'email', hint: 'General company contact — not used for login' })}
            {text('contactPhone', 'Company Phone *', { required: true, type: 'tel' })}
            <div className="sm:col-span-2">{text('address', 'Address *', { required: true, placeholder: 'Full address' })}</div>
            {text('city', 'City *', { required: true })}
            {text('state', 'State *', { required: true })}
            {text('pincode', 'Pincode *', { required: true })}
            {text('gstin', 'GSTIN', { placeholder: 'Optional' })}
          </div>
        </StepCard>

        <StepCard step={2} highlight title="Pharma Admin Account" subtitle="This person will manage the pharma dashboard — add team members, onboard doctors, and view analytics.">
          <div className="mb-4 flex gap-2.5 rounded-lg border border-blue-200 bg-blue-50 px-3.5 py-3 text-sm text-blue-900">
            <Info className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
            <div className="space-y-1">
              <p className="font-medium">A setup invite email will be sent to the admin email below.</p>
              <p>The admin will click the link in the email to set their password and log in. Make sure this email is correct — you can change it later from the pharma detail page if needed.</p>
            </div>
          </div>
          <div className="grid gap-4 sm:grid-cols-2">
            <Field id="pharma-adminName" label="Admin Full Name *">
              <input id="pharma-adminName" required className={inputClass} value={admin.adminName} onChange={(e) => setAdmin({ ...admin, adminName: e.target.value })} />
            </Field>
            <Field id="pharma-adminEmail" label="Admin Login Email *" hint="Invite link will be sent here. This will be used to log in.">
              <input id="pharma-adminEmail" type="email" required className={inputClass} value={admin.adminEmail} onChange={(e) => setAdmin({ ...admin, adminEmail: e.target.value })} />
            </Field>
          </div>
        </StepCard>

        <StepCard step={3} title="Branding Configuration" subtitle="All branding is OFF by default. Enable only if agreed with the pharma company.">
          <div className="space-y-3">
            {BRAND_SWITCHES.map((s) => (
              <label key={s.key} className="flex items-start gap-3 rounded-lg border p-3">
                <input type="checkbox" className="mt-1 h-4 w-4" checked={!!branding[s.key]} onChange={(e) => setBranding({ ...branding, [s.key]: e.target.checked })} />
                <span>
                  <span className="block text-sm font-medium text-foreground">{s.create}</span>
                  <span className="block text-xs text-muted-foreground">{s.hint}</span>
                </span>
              </label>
            ))}
          </div>
        </StepCard>

        {company.name && admin.adminEmail && (
          <div className="rounded-lg border bg-muted/40 p-4 text-sm text-foreground" aria-label="Review">
            <p className="font-medium">Review before submitting:</p>
            <p>
              Company: <strong>{company.name}</strong>
            </p>
            <p>
              Admin: <strong>{admin.adminName}</strong> ({admin.adminEmail})
            </p>
            <p>
              Setup invite email will be sent to <strong>{admin.adminEmail}</strong>
            </p>
          </div>
        )}

        <div className="flex flex-wrap justify-end gap-2">
          <button type="button" className={secondaryButtonClass} onClick={() => navigate(-1)}>
            Cancel
          </button>
          <button type="submit" disabled={busy} className={primaryButtonClass}>
            {busy ? 'Creating...' : 'Create Pharma Partner & Send Invite'}
          </button>
        </div>
      </form>
    </section>
  );
}
