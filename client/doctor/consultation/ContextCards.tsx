import { ChevronDown, FileText, History, Sparkles } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { formatDoctor, medicineCompact, type Consultation, type PatientReport } from '../../records';

const visitDate = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short', year: 'numeric' });
const uploadDate = new Intl.DateTimeFormat('en-IN', { day: 'numeric', month: 'numeric', year: 'numeric' });

function dateText(format: Intl.DateTimeFormat, at: string): string {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? '' : format.format(date);
}

/** The files uploaded for the patient; each opens in a new window. */
export function UploadedReports({ reports }: { reports: readonly PatientReport[] }) {
  return (
    <section aria-labelledby="reports-title" className="rounded-xl border bg-card p-4 shadow-sm sm:p-5">
      <h2 id="reports-title" className="font-heading text-base font-semibold text-foreground">
        Uploaded Reports ({reports.length})
      </h2>
      <ul className="mt-3 grid grid-cols-2 gap-3 sm:grid-cols-4">
        {reports.map((r) => (
          <li key={r.id}>
            <a
              href={r.blobUrl}
              target="_blank"
              rel="noopener noreferrer"
              className="flex h-full flex-col gap-2 rounded-lg border p-3 text-sm hover:border-primary/50 hover:bg-secondary/40"
            >
              {r.fileType.startsWith('image/') ? (
                <img src={r.blobUrl} alt="" className="h-20 w-full rounded object-cover" />
              ) : (
                <span className="flex h-20 items-center justify-center rounded bg-secondary">
                  <FileText className="h-8 w-8 text-muted-foreground" aria-hidden="true" />
                </span>
              )}
              <span className="truncate font-medium text-foreground" title={r.fileName}>
                {r.fileName}
              </span>
              <span className="flex items-center justify-between gap-1 text-xs text-muted-foreground">
                {dateText(uploadDate, r.uploadedAt)}
                {r.aiAnalysis && (
                  <span className="inline-flex items-center gap-0.5 rounded-full bg-violet-100 px-1.5 py-0.5 font-semibold text-violet-700">
                    <Sparkles className="h-3 w-3" aria-hidden="true" />
                    AI Analyzed
                  </span>
                )}
              </span>
            </a>
          </li>
        ))}
      </ul>
    </section>
  );
}

/** A card opened and closed by its title, closed at first; the body may close it. */
export function CollapsibleCard({ title, icon, children }: { title: string; icon: ReactNode; children: (close: () => void) => ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <section className="rounded-xl border bg-card shadow-sm">
      <h2>
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="flex w-full items-center justify-between gap-2 p-4 text-left font-heading text-base font-semibold text-foreground sm:px-5"
        >
          <span className="flex items-center gap-2">
            {icon}
            {title}
          </span>
          <ChevronDown className={`h-4 w-4 transition ${open ? 'rotate-180' : ''}`} aria-hidden="true" />
        </button>
      </h2>
      {open && children(() => setOpen(false))}
    </section>
  );
}

/** Earlier visits, newest first; closed until the doctor opens it. */
export function PastConsultations({ consultations }: { consultations: readonly Consultation[] }) {
  return (
    <CollapsibleCard title={`Past Consultations (${consultations.length})`} icon={<History className="h-4 w-4 text-primary" aria-hidden="true" />}>
      {() => (
        <ol className="space-y-3 border-t p-4 sm:px-5">
          {consultations.map((c) => (
            <li key={c.id} className="rounded-lg border bg-secondary/30 p-3 text-sm">
              <p className="flex flex-wrap justify-between gap-2 text-xs text-muted-foreground">
                <span className="font-semibold text-foreground">{dateText(visitDate, c.createdAt)}</span>
                <span>{formatDoctor(c.doctorName ?? c.doctor?.name)}</span>
              </p>
              <p className="mt-1.5">
                <span className="font-medium">Diagnosis:</span> {c.diagnosis}
              </p>
              {c.medicines.length > 0 && (
                <div className="mt-1">
                  <span className="font-medium">Medicines:</span>
                  <ul className="ml-4 list-disc">
                    {c.medicines.map((m, i) => (
                      <li key={i}>{medicineCompact(m)}</li>
                    ))}
                  </ul>
                </div>
              )}
              {(c.advice || c.notes) && (
                <p className="mt-1">
                  <span className="font-medium">Advice:</span> {c.advice || c.notes}
                </p>
              )}
              {c.advice && c.notes && (
                <p className="mt-1 text-muted-foreground">
                  <span className="font-medium">Doctor Notes:</span> {c.notes}
                </p>
              )}
            </li>
          ))}
        </ol>
      )}
    </CollapsibleCard>
  );
}
