// The service calls of patient registration at the front desk.

import { api, ApiError, jsonOrText } from '../core/apiClient';
import { clientStore } from '../core/clientStore';
import { apiBaseUrl } from '../core/config';
import type {
  Patient,
  PatientCreate,
  PatientLookup,
  PatientUpdate,
  QueueAddRequest,
  QueueAddResponse,
} from '../records';
import { RECORDING_FILE_NAME } from '../records';

export interface QueueDoctor {
  id: string;
  name: string;
}

export async function fetchDoctors(): Promise<QueueDoctor[]> {
  const { data } = await api.get<QueueDoctor[]>('/queue/doctors');
  return Array.isArray(data) ? data : [];
}

/**
 * A fresh doctor list in the order already on screen: those still offered keep their places and
 * newcomers go to the end, so a tile never moves under the pointer while the team changes.
 */
export function keepDoctorOrder(shown: readonly QueueDoctor[], fresh: readonly QueueDoctor[]): QueueDoctor[] {
  const byId = new Map(fresh.map((d) => [d.id, d]));
  const kept = shown.flatMap((d) => {
    const now = byId.get(d.id);
    return now ? [now] : [];
  });
  const keptIds = new Set(kept.map((d) => d.id));
  return [...kept, ...fresh.filter((d) => !keptIds.has(d.id))];
}

export async function lookupPatient(phone: string): Promise<PatientLookup> {
  const { data } = await api.get<PatientLookup>('/patients/lookup', { query: { phone } });
  return data ?? { found: false };
}

export async function updatePatient(id: string, body: PatientUpdate): Promise<void> {
  await api.patch(`/patients/${encodeURIComponent(id)}`, body);
}

export async function createPatient(body: PatientCreate): Promise<Pick<Patient, 'id' | 'name'>> {
  const { data } = await api.post<Patient>('/patients', body);
  return data;
}

export async function addToQueue(body: QueueAddRequest): Promise<QueueAddResponse> {
  const { data } = await api.post<QueueAddResponse>('/queue/add', body);
  return data;
}

/** One file per request; the staff page adds the visit's details for the report reader. */
export async function uploadReport(
  patientId: string,
  file: File,
  visit?: { symptoms: string; patientAge: string; patientGender: string },
): Promise<void> {
  const form = new FormData();
  form.append('file', file, file.name);
  if (visit) {
    form.append('symptoms', visit.symptoms);
    form.append('patientAge', visit.patientAge);
    form.append('patientGender', visit.patientGender);
  }
  await api.post(`/reports/${encodeURIComponent(patientId)}`, form);
}

export interface Transcription {
  text?: string | null;
  cleaned?: string | null;
}

/**
 * Speech to text for the symptoms field. It goes around the API client: an
 * audio upload must never set off a token renewal and its replay. It still
 * carries the signed-in user's bearer token so the service can tell whose
 * organisation the audio is for.
 */
export async function transcribe(orgId: string, wav: Blob, fetchImpl: typeof fetch = globalThis.fetch): Promise<string> {
  const form = new FormData();
  form.append('audio', new File([wav], RECORDING_FILE_NAME, { type: 'audio/wav' }));
  const headers: Record<string, string> = { Accept: 'application/json' };
  const token = clientStore().get('token');
  if (token) headers.Authorization = `Bearer ${token}`;
  const path = `/kiosk/${encodeURIComponent(orgId)}/transcribe`;
  const url = `${apiBaseUrl}${path}`;
  const res = await fetchImpl(url, { method: 'POST', body: form, headers });
  const text = await res.text();
  const data = jsonOrText(text);
  if (!res.ok) throw new ApiError('http', `Transcription failed (${res.status})`, { method: 'POST', path, url }, res.status, data);
  const result = (data ?? {}) as Transcription;
  return (result.cleaned || result.text || '').trim();
}
