import { useCallback, useEffect, useRef, useState } from 'react';
import { MIN_RECORDING_BYTES, recordingToWav } from '../records';
import { transcribe } from './registrationApi';

export type VoiceState = 'idle' | 'recording' | 'processing';

export const MIC_DENIED = 'Microphone access denied. Please allow microphone permission.';
export const VOICE_FAILED = 'Voice recognition failed. Please type the symptoms.';
export const RECORDING_HINT = 'Recording... speak in any language (English, Hindi, Marathi)';
export const CONVERTING_HINT = 'Converting speech to text...';
const PROBLEM_SHOWN_MS = 3000;
const CHUNK_MS = 1000;

function recorderType(): string {
  const preferred = 'audio/webm;codecs=opus';
  return typeof MediaRecorder.isTypeSupported === 'function' && MediaRecorder.isTypeSupported(preferred)
    ? preferred
    : 'audio/webm';
}

/**
 * Dictation for the symptoms: records from the microphone, converts the
 * recording to 16 kHz WAV and hands the transcribed text to `onText`.
 */
export function useVoiceInput(orgId: string | null | undefined, onText: (text: string) => void) {
  const [state, setState] = useState<VoiceState>('idle');
  const [problem, setProblem] = useState<string | null>(null);
  const recorder = useRef<MediaRecorder | null>(null);
  const stream = useRef<MediaStream | null>(null);
  const chunks = useRef<Blob[]>([]);
  const problemTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);
  const onTextRef = useRef(onText);
  useEffect(() => {
    onTextRef.current = onText;
  }, [onText]);

  const showProblem = useCallback((text: string) => {
    if (!mounted.current) return;
    clearTimeout(problemTimer.current);
    setProblem(text);
    problemTimer.current = setTimeout(() => setProblem(null), PROBLEM_SHOWN_MS);
  }, []);

  const releaseMicrophone = useCallback(() => {
    stream.current?.getTracks().forEach((t) => t.stop());
    stream.current = null;
  }, []);

  const finish = useCallback(
    async (type: string) => {
      releaseMicrophone();
      recorder.current = null;
      const recording = new Blob(chunks.current, { type });
      chunks.current = [];
      if (!mounted.current) return;
      // A tap of the button records nothing worth sending.
      if (recording.size < MIN_RECORDING_BYTES) {
        setState('idle');
        return;
      }
      setState('processing');
      try {
        if (!orgId) throw new Error('no organisation to transcribe for');
        const wav = await recordingToWav(recording);
        const text = await transcribe(orgId, wav);
        if (text && mounted.current) onTextRef.current(text);
      } catch {
        showProblem(VOICE_FAILED);
      } finally {
        if (mounted.current) setState('idle');
      }
    },
    [orgId, releaseMicrophone, showProblem],
  );

  const start = useCallback(async () => {
    if (recorder.current) return;
    let media: MediaStream;
    try {
      media = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch {
      showProblem(MIC_DENIED);
      return;
    }
    if (!mounted.current) {
      media.getTracks().forEach((t) => t.stop());
      return;
    }
    const type = recorderType();
    let rec: MediaRecorder;
    try {
      rec = new MediaRecorder(media, { mimeType: type });
    } catch {
      media.getTracks().forEach((t) => t.stop());
      showProblem(VOICE_FAILED);
      return;
    }
    stream.current = media;
    chunks.current = [];
    rec.ondataavailable = (e: BlobEvent) => {
      if (e.data && e.data.size > 0) chunks.current.push(e.data);
    };
    rec.onstop = () => void finish(type);
    recorder.current = rec;
    rec.start(CHUNK_MS);
    setState('recording');
  }, [finish, showProblem]);

  const stop = useCallback(() => {
    const rec = recorder.current;
    if (rec && rec.state !== 'inactive') rec.stop();
  }, []);

  const toggle = useCallback(() => {
    if (state === 'recording') stop();
    else if (state === 'idle') void start();
  }, [state, start, stop]);

  // Leaving the page stops the recorder and gives the microphone back.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(problemTimer.current);
      const rec = recorder.current;
      recorder.current = null;
      if (rec && rec.state !== 'inactive') {
        rec.onstop = null;
        rec.stop();
      }
      stream.current?.getTracks().forEach((t) => t.stop());
      stream.current = null;
    };
  }, []);

  const hint = state === 'recording' ? RECORDING_HINT : state === 'processing' ? CONVERTING_HINT : null;
  return { state, problem, hint, toggle };
}
