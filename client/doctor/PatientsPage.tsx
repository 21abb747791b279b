import { ChevronLeft, ChevronRight, Search, Stethoscope, Users } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { api } from '../core/apiClient';
import { LatestRequest } from '../core/latestRequest';
import { Card, PageHeading, inputClass, secondaryButtonClass } from '../core/ui';
import { dobLabel, formatPatientPhone, type Patient } from '../records';
import { PATIENTS_PAGE_SIZE, PATIENT_SEARCH_PAUSE_MS, localDate, pagerVisible } from './patients';

interface PatientPage {
  patients?: Patient[] | null;
  hasMore?: boolean | null;
}

function Th({ children }: { children: ReactNode }) {
  return <th className="whitespace-nowrap px-3 py-2.5 text-left text-xs font-semibold uppercase tracking-wide text-muted-foreground">{children}</th>;
}

function ConsultButton({ onConsult, compact = false }: { onConsult: () => void; compact?: boolean }) {
  return (
    <button
      type="button"
      title="Start consultation"
      aria-label={compact ? 'Start consultation' : undefined}
      onClick={(e) => {
        // Consulting opens the workspace only, never the history the row leads to.
        e.stopPropagation();
        onConsult();
      }}
      className="inline-flex items-center gap-1.5 rounded-lg bg-primary/10 px-2.5 py-1.5 text-xs font-semibold text-primary hover:bg-primary/20"
    >
      <Stethoscope className="h-3.5 w-3.5" aria-hidden="true" />
      {!compact && 'Consult'}
    </button>
  );
}

export default function PatientsPage() {
  const navigate = useNavigate();
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [patients, setPatients] = useState<Patient[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [latest] = useState(() => new LatestRequest());
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // Shows the answer only while no later request has started; the caller marks the list loading.
  const load = useCallback(
    (pageNo: number, text: string) => {
      const current = latest.begin();
      const query: Record<string, string | number> = { page: pageNo, limit: PATIENTS_PAGE_SIZE };
      if (text.trim()) query.search = text.trim();
      api
        .get<PatientPage>('/patients', { query })
        .then(({ data }) => {
          if (!current()) return;
          setPatients(Array.isArray(data?.patients) ? data.patients : []);
          setHasMore(data?.hasMore === true);
          setError('');
        })
        .catch(() => {
          if (current()) setError('Failed to load patients');
        })
        .finally(() => {
          if (current()) setLoading(false);
        });
    },
    [latest],
  );

  useEffect(() => {
    load(1, '');
    return () => clearTimeout(timer.current);
  }, [load]);

  const reload = (pageNo: number, text: string) => {
    setLoading(true);
    load(pageNo, text);
  };

  const changeSearch = (text: string) => {
    setSearch(text);
    setPage(1);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => reload(1, text), PATIENT_SEARCH_PAUSE_MS);
  };

  const goTo = (next: number) => {
    clearTimeout(timer.current);
    setPage(next);
    reload(next, search);
  };

  const openHistory = (id: string) => void navigate(`/doctor/history/${encodeURIComponent(id)}`);
  const consult = (id: string) => void navigate(`/doctor/consultation/${encodeURIComponent(id)}`);
  const searching = search.trim() !== '';
  const showList = !loading && !error;

  return (
    <section className="mx-auto max-w-6xl space-y-4">
      <PageHeading>Patients</PageHeading>
      <div className="relative max-w-md">
        <Search className="pointer-events-none absolute left-3.5 top-3.5 h-4 w-4 text-muted-foreground" aria-hidden="true" />
        <input
          type="search"
          data-tour="patient-search-input"
          value={search}
          onChange={(e) => changeSearch(e.target.value)}
          placeholder="Search by name or phone..."
          aria-label="Search by name or phone"
          className={`${inputClass} pl-10`}
        />
      </div>

      <Card title={`All Patients ${showList ? `(${patients.length})` : ''}`.trim()} icon={<Users className="h-5 w-5 text-primary" aria-hidden="true" />}>
        {error ? (
          <div role="alert" className="flex flex-col items-center gap-3 py-10 text-center">
            <p className="text-sm text-red-700">{error}</p>
            <button type="button" className={secondaryButtonClass} onClick={() => reload(page, search)}>
              Retry
            </button>
          </div>
        ) : loading ? (
          <div className="space-y-2" aria-label="Loading patients" role="status">
            {[0, 1, 2, 3, 4].map((i) => (
              <div key={i} className="h-12 animate-pulse rounded-lg bg-muted" />
            ))}
          </div>
        ) : patients.length === 0 ? (
          <div className="py-10 text-center">
            <p className="font-medium text-foreground">{searching ? 'No patients match your search' : 'No patients registered yet'}</p>
            {searching && <p className="mt-1 text-sm text-muted-foreground">Try a different name or phone number</p>}
          </div>
        ) : (
          <>
            <div className="hidden overflow-x-auto md:block">
              <table className="w-full text-sm">
                <thead className="border-b bg-muted/50">
                  <tr>
                    <Th>Name</Th>
                    <Th>Age</Th>
                    <Th>Gender</Th>
                    <Th>Phone</Th>
                    <Th>Symptoms</Th>
                    <Th>Registered</Th>
                    <Th>Action</Th>
                  </tr>
                </thead>
                <tbody className="divide-y">
                  {patients.map((p) => (
                    <tr key={p.id} onClick={() => openHistory(p.id)} className="cursor-pointer hover:bg-muted/40">
                      <td className="px-3 py-2.5">
                        <button type="button" className="text-left font-medium text-foreground hover:text-primary" onClick={() => openHistory(p.id)}>
                          {p.name}
                        </button>
                      </td>
                      <td className="px-3 py-2.5">{p.age}</td>
                      <td className="px-3 py-2.5">{p.gender}</td>
                      <td className="px-3 py-2.5 tabular-nums">{formatPatientPhone(p.phone)}</td>
                      <td className="max-w-64 truncate px-3 py-2.5 text-muted-foreground">{p.symptoms}</td>
                      <td className="whitespace-nowrap px-3 py-2.5 text-muted-foreground">{localDate(p.createdAt)}</td>
                      <td className="px-3 py-2.5">
                        <ConsultButton onConsult={() => consult(p.id)} />
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <ul className="space-y-2 md:hidden">
              {patients.map((p, i) => (
                <li key={p.id} data-tour={i === 0 ? 'patient-actions' : undefined} onClick={() => openHistory(p.id)} className="flex cursor-pointer items-center gap-3 rounded-lg border p-3 hover:bg-muted/40">
                  <div className="min-w-0 flex-1">
                    <button type="button" className="text-left font-medium text-foreground" onClick={() => openHistory(p.id)}>
                      {p.name}
                    </button>
                    <p className="text-xs text-muted-foreground">
                      {p.age}y · {p.gender} · {formatPatientPhone(p.phone)}
                      {p.dob ? ` · ${dobLabel(p.dob)}` : ''}
                    </p>
                    <p className="truncate text-xs text-muted-foreground">{p.symptoms}</p>
                  </div>
                  <ConsultButton compact onConsult={() => consult(p.id)} />
                </li>
              ))}
            </ul>
          </>
        )}
        {showList && pagerVisible(patients.length, page, hasMore) && (
          <nav aria-label="Pages" className="mt-4 flex items-center justify-between gap-3 border-t pt-4">
            <button type="button" className={secondaryButtonClass} disabled={page <= 1} onClick={() => goTo(page - 1)}>
              <ChevronLeft className="h-4 w-4" aria-hidden="true" />
              Previous
            </button>
            <span className="text-sm font-medium text-muted-foreground">Page {page}</span>
            <button type="button" className={secondaryButtonClass} disabled={!hasMore} onClick={() => goTo(page + 1)}>
              Next
              <ChevronRight className="h-4 w-4" aria-hidden="true" />
            </button>
          </nav>
        )}
      </Card>
    </section>
  );
}
