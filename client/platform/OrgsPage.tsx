import { Plus, Search } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { api, errorText } from '../core/apiClient';
import { LatestRequest } from '../core/latestRequest';
import { notices } from '../core/notices';
import { Card, ErrorAlert, PageHeading, inputClass, primaryButtonClass } from '../core/ui';
import { StatusPill } from './StatusPill';
import { orgSearchQuery, useSettledText, type OrgRecord } from './orgs';

export default function OrgsPage() {
  const navigate = useNavigate();
  const [typed, setTyped] = useState('');
  const applied = useSettledText(typed, 300);
  const [orgs, setOrgs] = useState<OrgRecord[]>([]);
  // The applied text whose answer is in: a load runs while it differs from the current one.
  const [answered, setAnswered] = useState<string | null>(null);
  const loading = answered !== applied;
  const [error, setError] = useState('');
  const [pending, setPending] = useState<string | null>(null);
  const pendingRef = useRef<string | null>(null);
  const latest = useRef(new LatestRequest());

  useEffect(() => {
    const isLatest = latest.current.begin();
    api.get<OrgRecord[]>('/orgs', { query: orgSearchQuery(applied) }).then(
      ({ data }) => {
        if (!isLatest()) return;
        setOrgs(Array.isArray(data) ? data : []);
        setError('');
        setAnswered(applied);
      },
      (err: unknown) => {
        if (!isLatest()) return;
        setError(errorText(err, 'Failed to load organizations'));
        setAnswered(applied);
      },
    );
  }, [applied]);

  const toggle = (org: OrgRecord) => {
    // One status change at a time, across every row.
    if (pendingRef.current) return;
    pendingRef.current = org.id;
    setPending(org.id);
    api.patch(`/orgs/${encodeURIComponent(org.id)}/status`, { isActive: !org.isActive }).then(
      () => setOrgs((list) => list.map((o) => (o.id === org.id ? { ...o, isActive: !org.isActive } : o))),
      (err: unknown) => notices.error(errorText(err, 'Failed to update status')),
    ).finally(() => {
      pendingRef.current = null;
      setPending(null);
    });
  };

  return (
    <div className="space-y-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <PageHeading>Organizations</PageHeading>
        <button type="button" className={primaryButtonClass} onClick={() => navigate('/superadmin/orgs/new')}>
          <Plus className="h-4 w-4" aria-hidden="true" /> New Org
        </button>
      </div>
      <div className="relative max-w-md">
        <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
        <input
          type="search"
          aria-label="Search organizations"
          className={`${inputClass} pl-9`}
          placeholder="Search by name or city..."
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
      </div>
      {error && <ErrorAlert>{error}</ErrorAlert>}
      <Card>
        {loading ? (
          <p className="py-6 text-center text-sm text-muted-foreground" role="status">
            Loading organizations...
          </p>
        ) : orgs.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">No organizations found</p>
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full text-left text-sm">
              <thead className="border-b text-xs uppercase tracking-wide text-muted-foreground">
                <tr>
                  <th className="py-2 pr-4 font-semibold">Name</th>
                  <th className="py-2 pr-4 font-semibold">City, State</th>
                  <th className="py-2 pr-4 font-semibold">Status</th>
                  <th className="py-2 font-semibold">Actions</th>
                </tr>
              </thead>
              <tbody>
                {orgs.map((org) => (
                  <tr key={org.id} className="border-b last:border-0">
                    <td className="py-3 pr-4">
                      <Link to={`/superadmin/orgs/${encodeURIComponent(org.id)}`} className="font-medium text-primary hover:underline">
                        {org.name}
                      </Link>
                    </td>
                    <td className="py-3 pr-4 text-muted-foreground">
                      {org.city ?? ''}, {org.state ?? ''}
                    </td>
                    <td className="py-3 pr-4">
                      <StatusPill active={org.isActive} />
                    </td>
                    <td className="py-3">
                      <button
                        type="button"
                        className={`rounded-md px-2.5 py-1 text-xs font-semibold ${org.isActive ? 'text-red-700 hover:bg-red-50' : 'text-emerald-700 hover:bg-emerald-50'}`}
                        aria-busy={pending === org.id}
                        onClick={() => toggle(org)}
                      >
                        {org.isActive ? 'Deactivate' : 'Activate'}
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </Card>
    </div>
  );
}
