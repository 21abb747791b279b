// When the waiting-room kiosk speaks a call. A call reaches the kiosk twice, as "patientCalled"
// and as the queue change after it; both key it by its entry and the moment it was made, so it
// is spoken once, whichever comes first. With two doctors each call is its own entry: one doctor's
// patient is never spoken again because the other doctor called. Calls that come while one is
// being spoken wait their turn, in the order they came.

import { queuePatientName, servedBy } from '../records/queue';
import type { QueueEntry } from '../records/types';
import type { AnnounceRequest } from '../records/voice/announcementLanguages';
import { CallQueue, CurrentCalls, type PatientCalled } from '../records/voice/callQueue';
import type { AnnouncementSettings } from './kioskTypes';


/** A queue entry as the kiosk's stream and its polled view carry it. */
export type CallEntry = Omit<QueueEntry, 'patient'> & { patient?: { name?: string | null } | null };

/** What the kiosk knows at the moment a call or a queue arrives. */
export interface KioskCallContext {
  /** The doctor the kiosk's address names; only such a kiosk leaves other doctors' calls unspoken. */
  fixedDoctorId: string | null;
  /** The remembered wording; a call's own settings are written into it. */
  announcement: AnnouncementSettings;
  clinic: { announcementLanguage?: string | null; voiceGender?: string | null } | null;
}

/** How many spoken calls are remembered: far more than a clinic makes in a day. */
const REMEMBERED_CALLS = 500;

const filled = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

/** Whether a call of `doctorId` belongs on this kiosk. */
export function callIsForKiosk(doctorId: string | null | undefined, fixedDoctorId: string | null): boolean {
  return !fixedDoctorId || !doctorId || doctorId === fixedDoctorId;
}

/** The entries a kiosk follows: all of them, or those the fixed doctor serves. */
export function kioskEntries<T extends CallEntry>(entries: readonly T[], fixedDoctorId: string | null): T[] {
  return fixedDoctorId ? entries.filter((e) => servedBy(e, fixedDoctorId)) : [...entries];
}

/** The patient to get ready after `called`: the next one of the same doctor. */
function nextAfter(entries: readonly CallEntry[], called: CallEntry): CallEntry | undefined {
  const doctor = called.doctorId ?? called.calledBy;
  return entries.find((e) => e.status === 'WAITING' && (!doctor || servedBy(e, doctor)));
}

export class KioskCalls {
  private readonly current = new CurrentCalls();
  /** Spoken calls: the entry and the moment it was called, when known. */
  private readonly spoken = new Map<string, string | null>();
  private readonly queue: CallQueue;

  constructor(speak: (request: AnnounceRequest) => Promise<void>, now: () => number = Date.now) {
    this.queue = new CallQueue(speak, now);
  }

  /** "patientCalled". Answers false for another doctor's call on a kiosk fixed to one doctor. */
  onPatientCalled(call: PatientCalled | null | undefined, context: KioskCallContext): boolean {
    if (!call || typeof call !== 'object') return false;
    if (!callIsForKiosk(call.doctorId, context.fixedDoctorId)) return false;
    const remembered = context.announcement;
    if (filled(call.language)) remembered.language = call.language;
    if (filled(call.voiceGender)) remembered.voiceGender = call.voiceGender;
    if (typeof call.announcementTemplate === 'string') remembered.announcementTemplate = call.announcementTemplate;
    if (typeof call.nextPatientTemplate === 'string') remembered.nextPatientTemplate = call.nextPatientTemplate;
    if (typeof call.tokenNumber !== 'number' || !call.queueId) return true;
    this.say(call.queueId, call.calledAt, context, {
      tokenNumber: call.tokenNumber,
      patientName: call.patientName ?? '',
      nextTokenNumber: call.nextTokenNumber ?? null,
      nextPatientName: call.nextPatientName ?? null,
    });
    return true;
  }

  /**
   * A loaded or pushed queue: each followed entry that newly became "CURRENT" is a call. The
   * first queue that holds anything is only recorded: calls made before the kiosk opened are
   * not repeated.
   */
  onQueue(entries: readonly CallEntry[] | null | undefined, context: KioskCallContext): void {
    if (!Array.isArray(entries)) return;
    if (!this.current.started && entries.length === 0) return;
    const followed = kioskEntries(entries, context.fixedDoctorId);
    for (const entry of this.current.newlyCurrent(followed)) {
      const next = nextAfter(followed, entry);
      this.say(entry.id, entry.calledAt, context, {
        tokenNumber: entry.tokenNumber,
        patientName: queuePatientName(entry),
        nextTokenNumber: next?.tokenNumber ?? null,
        nextPatientName: next ? queuePatientName(next) : null,
      });
    }
  }

  /** The kiosk closed: calls still waiting are not spoken. */
  stop(): void {
    this.queue.clear();
  }

  /**
   * Whether this call of the entry was spoken. The kiosk's polled queue does not say when an
   * entry was called; without that moment on either side, a spoken entry counts as this call.
   */
  private wasSpoken(entryId: string, calledAt: string | null): boolean {
    if (!this.spoken.has(entryId)) return false;
    const spokenAt = this.spoken.get(entryId) ?? null;
    return calledAt === null || spokenAt === null || spokenAt === calledAt;
  }

  private say(
    entryId: string,
    calledAt: string | null | undefined,
    context: KioskCallContext,
    call: Pick<AnnounceRequest, 'tokenNumber' | 'patientName' | 'nextTokenNumber' | 'nextPatientName'>,
  ): void {
    const at = calledAt || null;
    if (this.wasSpoken(entryId, at)) return;
    this.spoken.delete(entryId);
    this.spoken.set(entryId, at);
    if (this.spoken.size > REMEMBERED_CALLS) this.spoken.delete(this.spoken.keys().next().value as string);
    const { announcement, clinic } = context;
    this.queue.push(entryId, {
      ...call,
      language: announcement.language || clinic?.announcementLanguage || 'mr',
      voiceGender: announcement.voiceGender || clinic?.voiceGender || 'female',
      callTemplate: announcement.announcementTemplate ?? null,
      nextTemplate: announcement.nextPatientTemplate ?? null,
    });
  }
}
