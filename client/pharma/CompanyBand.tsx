import { Pill } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../core/apiClient';
import type { DashboardSummary, PharmaCompanyRecord } from './company';

/** The partner's strip above every page of the pharma workspace; absent until (and unless) the company arrives. */
export default function CompanyBand() {
  const [company, setCompany] = useState<PharmaCompanyRecord | null>(null);

  useEffect(() => {
    let live = true;
    api.get<DashboardSummary>('/pharma/dashboard').then(
      (res) => live && setCompany(res.data?.company ?? null),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  if (!company) return null;
  return (
    <section className="flex items-center gap-3 bg-gradient-to-r from-purple-600 to-indigo-600 px-4 py-2.5" aria-label="Company">
      <div className="flex h-8 w-8 shrink-0 items-center justify-center overflow-hidden rounded-md bg-white/15">
        {company.logoUrl ? <img src={company.logoUrl} alt={company.brandName} className="h-8 w-8 object-contain" /> : <Pill className="h-4 w-4 text-white" aria-hidden="true" />}
      </div>
      <div className="min-w-0">
        <p className="truncate text-sm font-semibold text-white">{company.brandName}</p>
        {company.brandTagline && <p className="truncate text-xs text-purple-200">{company.brandTagline}</p>}
      </div>
    </section>
  );
}
