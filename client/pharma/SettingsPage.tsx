import { Building2, Palette } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { api } from '../core/apiClient';
import { Card, PageHeading } from '../core/ui';
import type { DashboardSummary, PharmaCompanyRecord } from './company';

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-wrap justify-between gap-2 border-b py-2 text-sm last:border-0">
      <dt className="text-muted-foreground">{label}</dt>
      <dd className="text-right font-medium text-foreground">{children}</dd>
    </div>
  );
}

const SWITCHES = [
  ['showInSidebar', 'Sidebar branding'],
  ['showOnPrescription', 'Prescription PDF branding'],
  ['showOnKiosk', 'Kiosk screen branding'],
] as const;

export default function PharmaSettingsPage() {
  const [state, setState] = useState<{ loading: true } | { loading: false; company: PharmaCompanyRecord | null }>({ loading: true });

  useEffect(() => {
    api.get<DashboardSummary>('/pharma/dashboard').then(
      (res) => setState({ loading: false, company: res.data?.company ?? null }),
      () => setState({ loading: false, company: null }),
    );
  }, []);

  if (state.loading) {
    return (
      <section className="mx-auto max-w-3xl space-y-5">
        <PageHeading>Settings</PageHeading>
        <div className="h-48 animate-pulse rounded-xl bg-muted" aria-label="Loading settings" />
      </section>
    );
  }
  const c = state.company;
  if (!c) {
    return (
      <section className="mx-auto max-w-3xl space-y-5">
        <PageHeading>Settings</PageHeading>
        <p className="text-sm text-muted-foreground">Unable to load settings.</p>
      </section>
    );
  }
  const cfg = c.brandingConfig ?? {};
  return (
    <section className="mx-auto max-w-3xl space-y-5">
      <PageHeading>Settings</PageHeading>
      <Card title="Company Information" icon={<Building2 className="h-5 w-5 text-primary" aria-hidden="true" />}>
        <dl>
          <Row label="Company">{c.name}</Row>
          <Row label="Brand">{c.brandName}</Row>
          {c.brandTagline && <Row label="Tagline">{c.brandTagline}</Row>}
          <Row label="Email">{c.contactEmail}</Row>
          <Row label="Phone">{c.contactPhone}</Row>
          <Row label="Address">{`${c.address}, ${c.city}, ${c.state} — ${c.pincode}`}</Row>
          {c.gstin && <Row label="GSTIN">{c.gstin}</Row>}
        </dl>
        <p className="mt-3 text-xs text-muted-foreground">Contact Dunmere to update company information.</p>
      </Card>
      <Card title="Branding Configuration" icon={<Palette className="h-5 w-5 text-primary" aria-hidden="true" />}>
        <dl>
          {SWITCHES.map(([key, label]) => (
            <Row key={key} label={label}>
              {cfg[key] ? <span className="text-emerald-700">Enabled</span> : <span className="text-muted-foreground">Disabled</span>}
            </Row>
          ))}
        </dl>
        <p className="mt-3 text-xs text-muted-foreground">Branding is managed by Dunmere. Contact us to enable or change branding options.</p>
      </Card>
    </section>
  );
}
