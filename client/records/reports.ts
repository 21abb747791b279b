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
