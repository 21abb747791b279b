import { useEffect, useLayoutEffect, useRef } from 'react';
import { api } from '../../core/apiClient';
import { useRealtimeEvent } from '../../core/RealtimeProvider';
import type { PatientReport } from '../../records';

/** How often the list is read again while a report is still being read by the service. */
export const REPORT_POLL_MS = 10_000;

/**
 * Keeps the patient's report list fresh while the service reads uploaded files: at once when it
 * says a report of this patient has been read, and by polling while any report still waits.
 * Failed reloads keep the list shown; an answer overtaken by a newer request is dropped.
 */
export function useReportRefresh(patientId: string, reports: readonly PatientReport[] | null, onReports: (reports: PatientReport[]) => void) {
  const latest = useRef(onReports);
  useLayoutEffect(() => {
    latest.current = onReports;
  });
  const asked = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const reload = useRef(() => {
    const ticket = ++asked.current;
    api.get<PatientReport[]>(`/reports/${encodeURIComponent(patientId)}`).then(
      ({ data }) => alive.current && ticket === asked.current && Array.isArray(data) && latest.current(data),
      () => undefined,
    );
  });

  useRealtimeEvent('reportAnalyzed', (payload) => {
    if ((payload as { patientId?: unknown } | null)?.patientId === patientId) reload.current();
  });

  const waiting = !!reports && reports.some((r) => !r.aiAnalysis);
  useEffect(() => {
    if (!waiting) return;
    const timer = setInterval(() => reload.current(), REPORT_POLL_MS);
    return () => clearInterval(timer);
  }, [waiting]);
}
