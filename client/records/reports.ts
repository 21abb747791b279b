// Uploaded reports and their machine analysis.

import type { LabValue, PatientReport, ReportAnalysis } from './types';

/** Images are previewed; anything else is shown as a document. */
export function isImageReport(report: Pick<PatientReport, 'fileType'>): boolean {
  return (report.fileType ?? '').startsWith('image/');
}

/** An analysis with every list present (absent lists read as empty). */
export interface CompleteReportAnalysis {
  summary: string;
  redFlags: string[];
  abnormalValues: string[];
  trends: string[];
  extractedValues: LabValue[];
  keyFindings: string[];
  clinicalNotes: string;
}

export function normalizeReportAnalysis(a: ReportAnalysis): CompleteReportAnalysis {
  return {
    summary: a.summary ?? '',
    redFlags: a.redFlags ?? [],
    abnormalValues: a.abnormalValues ?? [],
    trends: a.trends ?? [],
    extractedValues: a.extractedValues ?? [],
    keyFindings: a.keyFindings ?? [],
    clinicalNotes: a.clinicalNotes ?? '',
  };
}

export type TrendKind = 'worsening' | 'improving' | 'neutral';

// Worsening words are looked for first: "abnormal" contains "normal", and a worsening trend may
// mention the range it left. The service itself writes "worsening", "improving" or "stable".
const WORSENING = ['abnormal', 'worse', 'rising', 'increas', 'elevat', 'deteriorat'];
const IMPROVING = ['improv', 'decreas', 'better', 'normal', 'stable'];

/** How a trend text reads: orange when worsening, green when improving, blue otherwise. */
export function trendKind(trend: string): TrendKind {
  const text = trend.toLowerCase();
  if (WORSENING.some((w) => text.includes(w))) return 'worsening';
  if (IMPROVING.some((w) => text.includes(w))) return 'improving';
  return 'neutral';
}

/** The reports that carry an analysis, in list order. */
export function analyzedReports(reports: readonly PatientReport[]): (PatientReport & { aiAnalysis: ReportAnalysis })[] {
  return reports.filter((r): r is PatientReport & { aiAnalysis: ReportAnalysis } => !!r.aiAnalysis);
}
