import { ChevronDown, ExternalLink, FileText, Image as ImageIcon, Minus, Sparkles, TrendingDown, TrendingUp, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { analyzedReports, isImageReport, normalizeReportAnalysis, trendKind, type LabValue, type PatientReport, type TrendKind } from '../../records';

const trendStyle: Record<TrendKind, { className: string; Icon: typeof TrendingUp }> = {
  worsening: { className: 'border-orange-200 bg-orange-50 text-orange-800', Icon: TrendingUp },
  improving: { className: 'border-green-200 bg-green-50 text-green-800', Icon: TrendingDown },
  neutral: { className: 'border-blue-200 bg-blue-50 text-blue-800', Icon: Minus },
};

function rowClass(status: string): string {
  if (status === 'critical') return 'bg-red-50';
  if (status === 'high' || status === 'low') return 'bg-amber-50';
  return '';
}

function statusClass(status: string): string {
  if (status === 'critical') return 'bg-red-600 text-white';
  if (status === 'high') return 'bg-orange-100 text-orange-800';
  if (status === 'low') return 'bg-amber-100 text-amber-800';
  return 'bg-green-100 text-green-800';
}

function LabValuesTable({ values }: { values: readonly LabValue[] }) {
  return (
    <div className="overflow-x-auto rounded-lg border">
      <table className="w-full text-left text-sm">
        <thead className="bg-secondary/60 text-xs text-muted-foreground">
          <tr>
            <th scope="col" className="px-3 py-2 font-semibold">Parameter</th>
            <th scope="col" className="px-3 py-2 font-semibold">Value</th>
            <th scope="col" className="px-3 py-2 font-semibold">Normal Range</th>
            <th scope="col" className="px-3 py-2 font-semibold">Status</th>
          </tr>
        </thead>
        <tbody>
          {values.map((v, i) => (
            <tr key={i} className={`border-t ${rowClass(v.status)}`}>
              <td className="px-3 py-2 font-medium text-foreground">{v.parameter}</td>
              <td className="px-3 py-2">{`${v.value} ${v.unit}`}</td>
              <td className="px-3 py-2 text-muted-foreground">{v.normalRange}</td>
              <td className="px-3 py-2">
                <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${statusClass(v.status)}`}>{v.status.toUpperCase()}</span>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function ReportBox({ report, open, onToggle }: { report: PatientReport; open: boolean; onToggle: () => void }) {
  const a = normalizeReportAnalysis(report.aiAnalysis!);
  const detailsId = `report-analysis-${report.id}`;
  const FileIcon = isImageReport(report) ? ImageIcon : FileText;
  return (
    <li className="rounded-lg border">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={detailsId}
        onClick={onToggle}
        className="flex w-full items-center justify-between gap-2 rounded-t-lg px-3 py-2.5 text-left text-sm font-medium text-foreground hover:bg-secondary/40"
      >
        <span className="flex min-w-0 items-center gap-2">
          <FileIcon className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden="true" />
          <span className="truncate" title={report.fileName}>
            {report.fileName}
          </span>
        </span>
        <ChevronDown className={`h-4 w-4 shrink-0 transition ${open ? 'rotate-180' : ''}`} aria-hidden="true" />
      </button>
      <div className="space-y-2 px-3 pb-3">
        {a.redFlags.map((flag, i) => (
          <p key={i} className="flex items-start gap-2 rounded-md border border-red-200 bg-red-50 px-2.5 py-1.5 text-sm text-red-800">
            <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 animate-pulse" aria-label="Red flag" />
            {flag}
          </p>
        ))}
        {a.summary && <p className="text-sm text-foreground">{a.summary}</p>}
        {a.abnormalValues.length > 0 && (
          <ul aria-label="Abnormal values" className="flex flex-wrap gap-1.5">
            {a.abnormalValues.map((v, i) => (
              <li key={i} className="rounded-full bg-red-100 px-2 py-0.5 text-xs font-medium text-red-800">
                {v}
              </li>
            ))}
          </ul>
        )}
        {a.trends.length > 0 && (
          <ul aria-label="Trends" className="flex flex-wrap gap-1.5">
            {a.trends.map((t, i) => {
              const kind = trendKind(t);
              const { className, Icon } = trendStyle[kind];
              return (
                <li key={i} data-trend={kind} className={`inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs font-medium ${className}`}>
                  <Icon className="h-3 w-3" aria-hidden="true" />
                  {t}
                </li>
              );
            })}
          </ul>
        )}
      </div>
      {open && (
        <div id={detailsId} className="space-y-3 border-t px-3 py-3">
          {a.extractedValues.length > 0 && (
            <div>
              <h4 className="mb-1.5 text-sm font-semibold text-foreground">Lab Values</h4>
              <LabValuesTable values={a.extractedValues} />
            </div>
          )}
          {a.keyFindings.length > 0 && (
            <div>
              <h4 className="mb-1 text-sm font-semibold text-foreground">Key Findings</h4>
              <ul className="ml-5 list-disc space-y-0.5 text-sm">
                {a.keyFindings.map((f, i) => (
                  <li key={i}>{f}</li>
                ))}
              </ul>
            </div>
          )}
          {a.clinicalNotes && (
            <div>
              <h4 className="mb-1 text-sm font-semibold text-foreground">Clinical Notes</h4>
              <p className="text-sm text-muted-foreground">{a.clinicalNotes}</p>
            </div>
          )}
          <a
            href={report.blobUrl}
            target="_blank"
            rel="noopener noreferrer"
            className="inline-flex items-center gap-1 text-sm font-medium text-primary hover:underline"
          >
            View original report
            <ExternalLink className="h-3.5 w-3.5" aria-hidden="true" />
          </a>
        </div>
      )}
    </li>
  );
}

/** The service's reading of the patient's reports; one report's details open at a time. */
export function ReportAnalysisPanel({ reports }: { reports: readonly PatientReport[] }) {
  const [expanded, setExpanded] = useState<string | null>(null);
  const analyzed = analyzedReports(reports);
  if (analyzed.length === 0) return null;
  const n = analyzed.length;
  return (
    <section aria-labelledby="report-analysis-title" className="rounded-xl border bg-card p-4 shadow-sm sm:p-5">
      <h2 id="report-analysis-title" className="flex flex-wrap items-center gap-2 font-heading text-base font-semibold text-foreground">
        <Sparkles className="h-4 w-4 text-violet-600" aria-hidden="true" />
        AI Report Analysis
        <span className="rounded-full bg-violet-100 px-2 py-0.5 text-xs font-semibold text-violet-700">
          {n} {n === 1 ? 'report' : 'reports'} analyzed
        </span>
      </h2>
      <ul className="mt-3 space-y-3">
        {analyzed.map((r) => (
          <ReportBox key={r.id} report={r} open={expanded === r.id} onToggle={() => setExpanded((e) => (e === r.id ? null : r.id))} />
        ))}
      </ul>
    </section>
  );
}
