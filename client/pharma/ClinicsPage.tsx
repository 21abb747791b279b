import { useEffect, useState } from 'react';
import { api } from '../core/apiClient';
import { clinicLocation, type PharmaClinic } from './fieldWork';

export default function PharmaClinicsPage() {
  const [clinics, setClinics] = useState<PharmaClinic[] | null>(null);

  useEffect(() => {
    api.get<PharmaClinic[]>('/pharma/clinics').then(
      (res) => setClinics(Array.isArray(res.data) ? res.data : []),
      () => setClinics([]),
    );
  }, []);

  return (
    <section className="mx-auto max-w-5xl space-y-5">
      <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{clinics === null ? 'Clinics' : `Clinics (${clinics.length})`}</h1>
      <div className="overflow-x-auto rounded-xl border bg-card shadow-sm">
        {clinics === null ? (
          <div className="space-y-3 p-4" aria-label="Loading clinics">
            {[0, 1, 2].map((i) => (
              <div key={i} className="h-10 animate-pulse rounded-lg bg-muted" />
            ))}
          </div>
        ) : clinics.length === 0 ? (
          <p className="p-10 text-center text-sm text-muted-foreground">No clinics onboarded yet</p>
        ) : (
          <table className="w-full text-left text-sm">
            <thead className="border-b bg-muted/50 text-xs uppercase text-muted-foreground">
              <tr>
                <th className="px-4 py-3 font-semibold">Clinic Name</th>
                <th className="px-4 py-3 font-semibold">Location</th>
                <th className="px-4 py-3 font-semibold">Phone</th>
                <th className="px-4 py-3 font-semibold">Status</th>
              </tr>
            </thead>
            <tbody>
              {clinics.map((c) => (
                <tr key={c.id} className="border-b last:border-0">
                  <td className="px-4 py-3 font-medium text-foreground">{c.name}</td>
                  <td className="px-4 py-3 text-muted-foreground">{clinicLocation(c)}</td>
                  <td className="px-4 py-3 text-muted-foreground">{c.phone}</td>
                  <td className="px-4 py-3">
                    <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${c.isActive ? 'bg-emerald-100 text-emerald-800' : 'bg-red-100 text-red-800'}`}>{c.isActive ? 'Active' : 'Inactive'}</span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </section>
  );
}
