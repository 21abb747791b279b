import { Building2, Pill, Plus, Search, Stethoscope } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Link } from 'react-router';
import { api } from '../core/apiClient';
import { LatestRequest } from '../core/latestRequest';
import { PageHeading, StatTile, inputClass, primaryButtonClass } from '../core/ui';
import type { PharmaCompany } from './pharmaPartners';

const SEARCH_SETTLE_MS = 300;

export default function PharmaPartnersPage() {
  const [typed, setTyped] = useState('');
  const [applied, setApplied] = useState('');
  const [companies, setCompanies] = useState<PharmaCompany[]>([]);
  const [loading, setLoading] = useState(true);
  const [latest] = useState(() => new LatestRequest());

  useEffect(() => {
    const timer = setTimeout(() => {
      const next = typed.trim() ? typed : '';
      if (next === applied) return;
      setLoading(true);
      setApplied(next);
    }, SEARCH_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [typed, applied]);

  useEffect(() => {
    const query = applied ? { search: applied } : undefined;
    const current = latest.begin();
    api.get<PharmaCompany[]>('/pharma/companies', { query }).then(
      (res) => {
        if (!current()) return;
        setCompanies(Array.isArray(res.data) ? res.data : []);
        setLoading(false);
      },
      () => current() && setLoading(false),
    );
  }, [applied, latest]);

  const doctors = companies.reduce((n, c) => n + (c.activeDoctors ?? 0), 0);
  const clinics = companies.reduce((n, c) => n + (c.activeClinics ?? 0), 0);

  return (
    <section className="mx-auto max-w-5xl space-y-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <PageHeading>Pharma Partners</PageHeading>
        <Link to="/superadmin/pharma/new" className={primaryButtonClass}>
          <Plus className="h-4 w-4" aria-hidden="true" /> New Partner
        </Link>
      </div>

      {!loading && companies.length > 0 && (
        <div className="grid gap-3 sm:grid-cols-3">
          <StatTile label="Total Partners" value={companies.length} />
          <StatTile label="Total Doctors" value={doctors} />
          <StatTile label="Total Clinics" value={clinics} />
        </div>
      )}

      <div className="relative max-w-md">
        <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
        <input aria-label="Search partners" className={`${inputClass} pl-9`} placeholder="Search by company or brand name..." value={typed} onChange={(e) => setTyped(e.target.value)} />
      </div>

      <div className="overflow-x-auto rounded-xl border bg-card shadow-sm">
        {loading ? (
          <div className="space-y-3 p-4" aria-label="Loading partners">
            {[0, 1, 2].map((i) => (
              <div key={i} className="h-10 animate-pulse rounded-lg bg-muted" />
            ))}
          </div>
        ) : companies.length === 0 ? (
          <p className="p-10 text-center text-sm text-muted-foreground">No pharma partners found</p>
        ) : (
          <table className="w-full text-left text-sm">
            <thead className="border-b bg-muted/50 text-xs uppercase text-muted-foreground">
              <tr>
                <th className="px-4 py-3 font-semibold">Company</th>
                <th className="px-4 py-3 font-semibold">Location</th>
                <th className="px-4 py-3 font-semibold">Doctors</th>
                <th className="px-4 py-3 font-semibold">Clinics</th>
              </tr>
            </thead>
            <tbody>
              {companies.map((c) => (
                <tr key={c.id} className="border-b last:border-0">
                  <td className="px-4 py-3">
                    <Link to={`/superadmin/pharma/${encodeURIComponent(c.id)}`} className="inline-flex items-center gap-2 font-semibold text-primary hover:underline">
                      <Pill className="h-4 w-4" aria-hidden="true" /> {c.name}
                    </Link>
                    <p className="text-xs text-muted-foreground">{c.brandName}</p>
                  </td>
                  <td className="px-4 py-3 text-muted-foreground">
                    <Building2 className="mr-1 inline h-3.5 w-3.5" aria-hidden="true" />
                    {`${c.city}, ${c.state}`}
                  </td>
                  <td className="px-4 py-3">
                    <Stethoscope className="mr-1 inline h-3.5 w-3.5 text-muted-foreground" aria-hidden="true" />
                    {c.activeDoctors}
                  </td>
                  <td className="px-4 py-3">{c.activeClinics}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </section>
  );
}
