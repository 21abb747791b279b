import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { api, errorText } from '../../core/apiClient';
import type { Consultation, Patient } from '../../records';
import {
  applySuggestion,
  suggestRequest,
  AUTO_RUN_DELAY_MS,
  SUGGESTION_FAILED,
  SUGGEST_TIMEOUT_MS,
  type SuggestedFields,
  type SuggestionAnswer,
} from './assistant';

export interface SuggestionState {
  running: boolean;
  applied: boolean;
  confidence: number | null;
  warnings: string[];
  run: (regenerate: boolean) => void;
}

interface Options {
  patient: Patient | null;
  consultations: readonly Consultation[];
  symptoms: string;
  language: string;
  /** The form as it stands now (read when the answer arrives). */
  fields: () => SuggestedFields;
  apply: (patch: Partial<SuggestedFields>) => void;
  setError: (text: string) => void;
  /** A restored draft is the doctor's own work: the automatic first run leaves it alone. */
  autoRun: boolean;
}

/**
 * The diagnosis suggestion of one consultation: one run at a time, the automatic first run
 * 300 ms after the patient is loaded, and answers that never overwrite what the doctor typed
 * while waiting.
 */
export function useDiagnosisSuggestion(opts: Options): SuggestionState {
  const [running, setRunning] = useState(false);
  const [applied, setApplied] = useState(false);
  const [confidence, setConfidence] = useState<number | null>(null);
  const [warnings, setWarnings] = useState<string[]>([]);
  const latest = useRef(opts);
  useLayoutEffect(() => {
    latest.current = opts;
  });
  const busy = useRef(false);
  const alive = useRef(true);
  const autoRunDone = useRef(false);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const run = useCallback(async (regenerate: boolean) => {
    const o = latest.current;
    if (!o.patient || !o.symptoms.trim() || busy.current) return;
    busy.current = true;
    setRunning(true);
    o.setError('');
    setConfidence(null);
    setWarnings([]);
    const sent = o.fields();
    const timeout = new AbortController();
    const timer = setTimeout(() => timeout.abort(), SUGGEST_TIMEOUT_MS);
    try {
      const body = suggestRequest({ ...o, patient: o.patient, regenerate, diagnosis: sent.diagnosis });
      const { data } = await api.post<SuggestionAnswer>('/ai/suggest', body, { signal: timeout.signal });
      if (!alive.current) return;
      const now = latest.current;
      now.apply(applySuggestion(now.fields(), sent, data, regenerate));
      setConfidence(typeof data.confidence === 'number' ? data.confidence : null);
      setWarnings(Array.isArray(data.warnings) ? data.warnings.filter((w) => typeof w === 'string') : []);
      setApplied(true);
    } catch (err) {
      if (alive.current) latest.current.setError(errorText(err, SUGGESTION_FAILED));
    } finally {
      clearTimeout(timer);
      busy.current = false;
      if (alive.current) setRunning(false);
    }
  }, []);

  const { patient, symptoms, autoRun } = opts;
  useEffect(() => {
    if (!patient || !symptoms.trim() || !autoRun || applied || autoRunDone.current) return;
    const timer = setTimeout(() => {
      autoRunDone.current = true;
      // Work the doctor began in the meantime is theirs: the automatic run steps aside.
      const f = latest.current.fields();
      if (f.diagnosis !== '' || f.advice !== '' || f.medicines.some((m) => m.name !== '')) return;
      void run(false);
    }, AUTO_RUN_DELAY_MS);
    return () => clearTimeout(timer);
  }, [patient, symptoms, autoRun, applied, run]);

  return { running, applied, confidence, warnings, run: (regenerate) => void run(regenerate) };
}
