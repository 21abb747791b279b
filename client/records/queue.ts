// Queue vocabulary: statuses, source badges, token forms and the tolerant
// reading of entries (the kiosk's public view carries names, not patients).

import { QUEUE_STATUSES, type QueueEntry, type QueuePatient, type QueueStatus } from './types';

export { QUEUE_STATUSES, type QueueStatus };

export function isQueueStatus(value: unknown): value is QueueStatus {
  return (QUEUE_STATUSES as readonly unknown[]).includes(value);
}

export type QueueSourceLabel = 'QR' | 'Kiosk' | 'Walk-in' | 'Staff';

/** Compact badge text for how a visit was registered. */
export function queueSourceLabel(source: string | null | undefined): QueueSourceLabel {
  switch (source) {
    case 'kiosk-qr':
      return 'QR';
    case 'kiosk':
      return 'Kiosk';
    case 'walk-in':
      return 'Walk-in';
    default:
      return 'Staff';
  }
}

/** "#7" */
export function tokenShort(tokenNumber: number): string {
  return `#${tokenNumber}`;
}

/** "Token #7" */
export function tokenLabel(tokenNumber: number): string {
  return `Token #${tokenNumber}`;
}

/** "T-007"; four or more digits are shown in full ("T-1234"). */
export function tokenCode(tokenNumber: number): string {
  return `T-${String(tokenNumber).padStart(3, '0')}`;
}

/** The name shown and spoken for an entry: the patient's, else `patientName`, else "Patient". */
export function queuePatientName(entry: { patient?: { name?: string | null } | null; patientName?: string | null }): string {
  return entry.patient?.name?.trim() || entry.patientName?.trim() || 'Patient';
}

/** The entry's patient, or a stand-in named after `patientName`; never without a name. */
export function queuePatient(entry: QueueEntry): QueuePatient {
  const name = queuePatientName(entry);
  if (entry.patient) return entry.patient.name === name ? entry.patient : { ...entry.patient, name };
  return { id: '', name, symptoms: '' };
}

/**
 * Whether a doctor serves an entry: their own, and an unassigned one while it waits or once
 * they called it. The same rule decides what the service's GET /queue answers a doctor.
 */
export function servedBy(entry: Pick<QueueEntry, 'doctorId' | 'status' | 'calledBy'>, doctorId: string): boolean {
  if (entry.doctorId) return entry.doctorId === doctorId;
  return entry.status === 'WAITING' || entry.calledBy === doctorId;
}

/** Missing patients filled in, so screens can read `patient` without checks. */
export function normalizeQueueEntry(entry: QueueEntry): QueueEntry & { patient: QueuePatient } {
  return { ...entry, patient: queuePatient(entry) };
}

export interface QueueGroups {
  waiting: QueueEntry[];
  current: QueueEntry[];
  completed: QueueEntry[];
}

/** Splits a queue by status in the service's order; unknown statuses land in no group. */
export function groupQueue(entries: readonly QueueEntry[]): QueueGroups {
  const groups: QueueGroups = { waiting: [], current: [], completed: [] };
  for (const entry of entries) {
    if (entry.status === 'WAITING') groups.waiting.push(entry);
    else if (entry.status === 'CURRENT') groups.current.push(entry);
    else if (entry.status === 'COMPLETED') groups.completed.push(entry);
  }
  return groups;
}

/** The patient in consultation: the first "CURRENT" entry. */
export function currentEntry(entries: readonly QueueEntry[]): QueueEntry | undefined {
  return entries.find((e) => e.status === 'CURRENT');
}

/** The next patient to be called: the first "WAITING" entry. */
export function nextEntry(entries: readonly QueueEntry[]): QueueEntry | undefined {
  return entries.find((e) => e.status === 'WAITING');
}

export interface EntryMoment {
  label: 'Done' | 'Called' | 'Registered';
  at: string;
}

/** The one time shown for an entry: completion, else call, else registration. */
export function entryMoment(entry: QueueEntry): EntryMoment {
  if (entry.completedAt) return { label: 'Done', at: entry.completedAt };
  if (entry.calledAt) return { label: 'Called', at: entry.calledAt };
  return { label: 'Registered', at: entry.createdAt };
}

/**
 * A pushed queue carries no complaints (a screen that shows them reads GET /queue): each entry
 * keeps the complaint last read for it, so a push does not blank the cards until that read.
 */
export function keepComplaints(pushed: QueueEntry[], shown: QueueEntry[]): QueueEntry[] {
  const known = new Map(shown.map((e) => [e.id, e.patient?.symptoms]));
  return pushed.map((e) => {
    const symptoms = known.get(e.id);
    if (!e.patient || e.patient.symptoms !== undefined || symptoms === undefined) return e;
    return { ...e, patient: { ...e.patient, symptoms } };
  });
}
