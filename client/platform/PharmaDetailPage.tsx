import { ArrowLeft, Link2, Loader2, Mail, Pencil, Pill, Sparkles, Upload, Users } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router';
import { api, errorText } from '../core/apiClient';
import { notices } from '../core/notices';
import { Card, ErrorAlert, StatTile, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import {
  BRAND_SWITCHES,
  CATALOGUE_PLACEHOLDER,
  companyBody,
  formOf,
  memberBadge,
  memberStatus,
  parseCatalogue,
  type BrandingConfig,
  type CatalogMedicine,
  type CompanyForm,
  type PharmaCompany,
  type PharmaTeamMember,
} from './pharmaPartners';

const SHOWN_MEDICINES = 100;

const BADGE_TONE = { Admin: 'bg-purple-100 text-purple-800', 'Team Lead': 'bg-blue-100 text-blue-800', Rep: 'bg-slate-100 text-slate-700' } as const;
const STATUS_TONE = { 'Pending Setup': 'bg-amber-100 text-amber-800', Active: 'bg-emerald-100 text-emerald-800', Inactive: 'bg-red-100 text-red-800' } as const;

const EDIT_FIELDS: Array<[keyof CompanyForm, string]> = [
  ['name', 'Company Name'],
  ['brandName', 'Brand Name'],
  ['brandTagline', 'Brand Tagline'],
  ['contactEmail', 'Contact Email'],
  ['contactPhone', 'Contact Phone'],
  ['address', 'Address'],
  ['city', 'City'],
  ['state', 'State'],
  ['pincode', 'Pincode'],
  ['gstin', 'GSTIN'],
];

/**
 * Puts the set-up link on the clipboard. The copy follows an awaited call, so the engine may no
 * longer count it as the user's gesture and refuse it: then the link is shown for copying by hand.
 */
async function copySetupLink(url: string) {
  try {
    await navigator.clipboard.writeText(url);
    notices.success('Setup link copied to clipboard (invite email also sent)');
  } catch {
    notices.info(`Copy this setup link (invite email also sent): ${url}`, { duration: 60_000 });
  }
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <p className="text-sm">
      <span className="text-muted-foreground">{label}</span> <span className="text-foreground">{children}</span>
    </p>
  );
}

export default function PharmaDetailPage() {
  const { pharmaId = '' } = useParams();
  const navigate = useNavigate();
  const base = `/pharma/companies/${encodeURIComponent(pharmaId)}`;

  const [company, setCompany] = useState<PharmaCompany | null>(null);
  const [editing, setEditing] = useState(false);
  const [form, setForm] = useState<CompanyForm | null>(null);
  const [branding, setBranding] = useState<BrandingConfig>({});
  const [active, setActive] = useState(true);
  const [saving, setSaving] = useState(false);
  const [pageError, setPageError] = useState('');

  const [members, setMembers] = useState<PharmaTeamMember[]>([]);
  const [membersLoading, setMembersLoading] = useState(true);
  const [emailEdit, setEmailEdit] = useState<{ id: string; email: string } | null>(null);
  const [emailSaving, setEmailSaving] = useState(false);
  const [resending, setResending] = useState<string | null>(null);

  const [medicines, setMedicines] = useState<CatalogMedicine[]>([]);
  const [uploadText, setUploadText] = useState('');
  const [uploading, setUploading] = useState(false);
  const [extracting, setExtracting] = useState(false);
  const [catalogueError, setCatalogueError] = useState('');

  const loadTeam = useCallback(() => {
    api.get<PharmaTeamMember[]>(`${base}/team`).then(
      (res) => {
        setMembers(Array.isArray(res.data) ? res.data : []);
        setMembersLoading(false);
      },
      () => setMembersLoading(false),
    );
  }, [base]);

  const loadCatalogue = useCallback(() => {
    api.get<{ medicines?: CatalogMedicine[] }>(`${base}/medicines`).then(
      (res) => setMedicines(Array.isArray(res.data?.medicines) ? res.data.medicines : []),
      () => setMedicines([]),
    );
  }, [base]);

  useEffect(() => {
    api.get<PharmaCompany>(base).then(
      (res) => setCompany(res.data),
      () => navigate('/superadmin/pharma', { replace: true }),
    );
    loadTeam();
    loadCatalogue();
  }, [base, loadTeam, loadCatalogue, navigate]);

  if (!company) {
    return (
      <section className="mx-auto max-w-5xl space-y-4" aria-label="Loading partner">
        <div className="h-8 w-48 animate-pulse rounded bg-muted" />
        <div className="h-24 animate-pulse rounded-xl bg-muted" />
        <div className="h-64 animate-pulse rounded-xl bg-muted" />
      </section>
    );
  }

  const startEdit = () => {
    setForm(formOf(company));
    setBranding({ ...company.brandingConfig });
    setActive(company.isActive);
    setPageError('');
    setEditing(true);
  };

  const save = async () => {
    if (!form) return;
    setSaving(true);
    setPageError('');
    try {
      const res = await api.patch<PharmaCompany>(base, { ...companyBody(form, branding), isActive: active });
      setCompany(res.data);
      setEditing(false);
      notices.success('Company details updated');
    } catch (err) {
      setPageError(errorText(err, 'Failed to update company'));
    } finally {
      setSaving(false);
    }
  };

  const saveEmail = async () => {
    if (!emailEdit) return;
    const email = emailEdit.email.trim();
    if (!email) return;
    setEmailSaving(true);
    try {
      await api.patch(`${base}/team/${encodeURIComponent(emailEdit.id)}/email`, { email });
      notices.success('Email updated successfully');
      setEmailEdit(null);
      loadTeam();
    } catch (err) {
      notices.error(errorText(err, 'Failed to update email'));
    } finally {
      setEmailSaving(false);
    }
  };

  const resend = async (m: PharmaTeamMember, copy: boolean) => {
    setResending(m.id);
    try {
      const res = await api.post<{ email?: string; setupUrl?: string }>(`${base}/team/${encodeURIComponent(m.id)}/resend-invite`);
      if (!copy) notices.success(`Invite resent to ${res.data?.email ?? m.email}`);
      else if (res.data?.setupUrl) await copySetupLink(res.data.setupUrl);
    } catch (err) {
      notices.error(errorText(err, copy ? 'Failed to generate setup link' : 'Failed to resend invite'));
    } finally {
      setResending(null);
    }
  };

  const extract = async () => {
    setExtracting(true);
    setCatalogueError('');
    try {
      const res = await api.post<{ extracted?: number }>(`${base}/extract-medicines`);
      notices.success(`Extracted ${res.data?.extracted ?? 0} medicines from drugs database`);
      loadCatalogue();
    } catch (err) {
      setCatalogueError(errorText(err, 'Failed to extract medicines'));
    } finally {
      setExtracting(false);
    }
  };

  const upload = async () => {
    setCatalogueError('');
    const parsed = parseCatalogue(uploadText);
    if (!parsed.ok) return setCatalogueError(parsed.error);
    setUploading(true);
    try {
      const res = await api.post<{ uploaded?: number }>(`${base}/medicines`, { medicines: parsed.items });
      setMedicines(parsed.items);
      setUploadText('');
      setCatalogueError('');
      notices.success(`Uploaded ${res.data?.uploaded ?? parsed.items.length} medicines successfully`);
    } catch (err) {
      setCatalogueError(errorText(err, 'Failed to upload medicines'));
    } finally {
      setUploading(false);
    }
  };

  const admins = members.filter((m) => m.role === 'pharma_admin');
  const reps = members.filter((m) => m.role === 'pharma_rep');

  const memberRow = (m: PharmaTeamMember) => {
    const badge = memberBadge(m);
    const status = memberStatus(m);
    const editingThis = emailEdit?.id === m.id;
    return (
      <li key={m.id} aria-label={m.name} className="flex flex-wrap items-start justify-between gap-3 py-3">
        <div className="min-w-0 space-y-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="font-semibold text-foreground">{m.name}</span>
            <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${BADGE_TONE[badge]}`}>{badge}</span>
          </div>
          {editingThis ? (
            <div className="flex flex-wrap items-center gap-2">
              <input
                aria-label={`New email for ${m.name}`}
                type="email"
                autoFocus
                className={`${inputClass} h-9 max-w-xs`}
                value={emailEdit.email}
                onChange={(e) => setEmailEdit({ id: m.id, email: e.target.value })}
              />
              <button type="button" className={`${primaryButtonClass} h-9`} disabled={emailSaving} onClick={() => void saveEmail()}>
                {emailSaving ? '...' : 'Save'}
              </button>
              <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => setEmailEdit(null)}>
                Cancel
              </button>
            </div>
          ) : (
            <p className="text-sm text-muted-foreground">
              <Mail className="mr-1 inline h-3.5 w-3.5" aria-hidden="true" />
              {m.email}{' '}
              <button type="button" className="text-xs font-medium text-primary hover:underline" aria-label={`change email of ${m.name}`} onClick={() => setEmailEdit({ id: m.id, email: m.email })}>
                change
              </button>
            </p>
          )}
          {m.phone && <p className="text-sm text-muted-foreground">{m.phone}</p>}
          {m.territory && <p className="text-xs text-muted-foreground">{`Territory: ${m.territory.state}${m.territory.district ? ` / ${m.territory.district}` : ''}`}</p>}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${STATUS_TONE[status]}`}>{status}</span>
          {m.mustChangePassword && (
            <>
              <button type="button" className={`${secondaryButtonClass} h-8 text-xs`} disabled={resending === m.id} onClick={() => void resend(m, false)}>
                {resending === m.id ? 'Sending...' : 'Resend Invite'}
              </button>
              <button
                type="button"
                className={`${secondaryButtonClass} h-8 px-2`}
                title="Generate & copy setup link"
                aria-label={`Generate & copy setup link for ${m.name}`}
                disabled={resending === m.id}
                onClick={() => void resend(m, true)}
              >
                <Link2 className="h-4 w-4" aria-hidden="true" />
              </button>
            </>
          )}
        </div>
      </li>
    );
  };

  const cfg = company.brandingConfig ?? {};

  return (
    <section className="mx-auto max-w-5xl space-y-5">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => navigate(-1)}>
          <ArrowLeft className="h-4 w-4" aria-hidden="true" /> Back
        </button>
        {editing ? (
          <div className="flex gap-2">
            <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => setEditing(false)}>
              Cancel
            </button>
            <button type="button" className={`${primaryButtonClass} h-9`} disabled={saving} onClick={() => void save()}>
              {saving ? 'Saving...' : 'Save'}
            </button>
          </div>
        ) : (
          <button type="button" className={`${secondaryButtonClass} h-9`} onClick={startEdit}>
            <Pencil className="h-4 w-4" aria-hidden="true" /> Edit
          </button>
        )}
      </div>
      {pageError && <ErrorAlert>{pageError}</ErrorAlert>}

      <div>
        <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{company.name}</h1>
        <p className="text-sm text-muted-foreground">{company.brandName}</p>
      </div>
      <div className="grid gap-3 sm:grid-cols-3">
        <StatTile label="Doctors" value={company.activeDoctors} />
        <StatTile label="Clinics" value={company.activeClinics} />
        <StatTile label="Reps" value={company.activeReps} />
      </div>

      <Card title="Team & Accounts" icon={<Users className="h-5 w-5 text-primary" aria-hidden="true" />}>
        <p className="-mt-2 mb-3 text-sm text-muted-foreground">Manage pharma admin and rep accounts. Resend invite links or update emails if needed.</p>
        {membersLoading ? (
          <p className="text-sm text-muted-foreground">Loading team members...</p>
        ) : admins.length + reps.length === 0 ? (
          <p className="text-sm text-muted-foreground">No team members found</p>
        ) : (
          <div className="space-y-4">
            {admins.length > 0 && (
              <div>
                <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">Administrators</h3>
                <ul className="divide-y">{admins.map(memberRow)}</ul>
              </div>
            )}
            {reps.length > 0 && (
              <div>
                <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{`Representatives (${reps.length})`}</h3>
                <ul className="divide-y">{reps.map(memberRow)}</ul>
              </div>
            )}
          </div>
        )}
      </Card>

      <div className="grid gap-5 md:grid-cols-2">
        <Card title="Company Details">
          {editing && form ? (
            <div className="grid gap-3">
              {EDIT_FIELDS.map(([key, label]) => (
                <label key={key} className="block text-sm font-medium text-foreground">
                  {label}
                  <input className={`${inputClass} mt-1 h-10`} value={form[key]} onChange={(e) => setForm({ ...form, [key]: e.target.value })} />
                </label>
              ))}
              <label className="flex items-center gap-2 text-sm font-medium text-foreground">
                <input type="checkbox" className="h-4 w-4" checked={active} onChange={(e) => setActive(e.target.checked)} /> Active
              </label>
            </div>
          ) : (
            <div className="space-y-1.5">
              <Row label="Brand:">{company.brandName}</Row>
              {company.brandTagline && <Row label="Tagline:">{company.brandTagline}</Row>}
              <Row label="Email:">{company.contactEmail}</Row>
              <Row label="Phone:">{company.contactPhone}</Row>
              <Row label="Address:">{company.address}</Row>
              <Row label="City:">{`${company.city}, ${company.state} — ${company.pincode}`}</Row>
              {company.gstin && <Row label="GSTIN:">{company.gstin}</Row>}
            </div>
          )}
        </Card>

        <Card title="Branding">
          {editing ? (
            <div className="space-y-2">
              {BRAND_SWITCHES.map((s) => (
                <label key={s.key} className="flex items-center gap-2 text-sm text-foreground">
                  <input type="checkbox" className="h-4 w-4" checked={!!branding[s.key]} onChange={(e) => setBranding({ ...branding, [s.key]: e.target.checked })} />
                  {s.detail}
                </label>
              ))}
            </div>
          ) : (
            <ul className="space-y-2">
              {BRAND_SWITCHES.map((s) => (
                <li key={s.key} className="flex items-center gap-2 text-sm">
                  <span className={`w-10 rounded px-1.5 py-0.5 text-center text-xs font-bold ${cfg[s.key] ? 'bg-emerald-100 text-emerald-800' : 'bg-muted text-muted-foreground'}`}>{cfg[s.key] ? 'ON' : 'OFF'}</span>
                  {s.detail}
                </li>
              ))}
            </ul>
          )}
        </Card>
      </div>

      <Card
        title={`Medicine Catalog (${medicines.length})`}
        icon={<Pill className="h-5 w-5 text-primary" aria-hidden="true" />}
        aside={
          <button type="button" className={`${secondaryButtonClass} h-9`} disabled={extracting} onClick={() => void extract()}>
            {extracting ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Sparkles className="h-4 w-4" aria-hidden="true" />}
            {extracting ? 'Extracting...' : 'Auto-Extract from DB'}
          </button>
        }
      >
        <p className="-mt-2 mb-4 text-sm text-muted-foreground">
          These medicines get priority in AI prescriptions for all doctors linked to this pharma company. Auto-extract uses the configured manufacturer names to pull medicines from the drugs database.
        </p>
        {catalogueError && (
          <div className="mb-4">
            <ErrorAlert>{catalogueError}</ErrorAlert>
          </div>
        )}
        <label htmlFor="catalogue-json" className="block text-sm font-medium text-foreground">
          Upload Medicine Catalog (JSON)
        </label>
        <textarea
          id="catalogue-json"
          rows={6}
          className="mt-1 w-full rounded-lg border border-input bg-white p-3 font-mono text-xs outline-none focus:border-primary focus:ring-4 focus:ring-primary/15"
          placeholder={CATALOGUE_PLACEHOLDER}
          value={uploadText}
          onChange={(e) => setUploadText(e.target.value)}
        />
        <button type="button" className={`${primaryButtonClass} mt-2 h-10`} disabled={uploading || !uploadText.trim()} onClick={() => void upload()}>
          <Upload className="h-4 w-4" aria-hidden="true" /> {uploading ? 'Uploading...' : 'Upload Medicines'}
        </button>

        <div className="mt-5">
          {medicines.length === 0 && !uploading ? (
            <p className="rounded-lg border border-dashed p-6 text-center text-sm text-muted-foreground">No medicines in catalog. Use "Auto-Extract from DB" or upload a JSON catalog above.</p>
          ) : (
            <div className="overflow-x-auto">
              <table className="w-full text-left text-sm">
                <thead className="border-b text-xs uppercase text-muted-foreground">
                  <tr>
                    <th className="px-2 py-2 font-semibold">#</th>
                    <th className="px-2 py-2 font-semibold">Medicine Name</th>
                    <th className="px-2 py-2 font-semibold">Composition</th>
                    <th className="px-2 py-2 font-semibold">Pack Size</th>
                  </tr>
                </thead>
                <tbody>
                  {medicines.slice(0, SHOWN_MEDICINES).map((m, i) => (
                    <tr key={`${i}-${m.name}`} className="border-b last:border-0">
                      <td className="px-2 py-2 text-muted-foreground">{i + 1}</td>
                      <td className="px-2 py-2 font-medium text-foreground">{m.name}</td>
                      <td className="px-2 py-2 text-muted-foreground">{m.composition}</td>
                      <td className="px-2 py-2 text-muted-foreground">{m.packSize}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
              {medicines.length > SHOWN_MEDICINES && <p className="mt-2 text-xs text-muted-foreground">{`Showing first ${SHOWN_MEDICINES} of ${medicines.length} medicines`}</p>}
            </div>
          )}
        </div>
      </Card>
    </section>
  );
}
