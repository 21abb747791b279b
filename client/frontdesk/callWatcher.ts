// Decides when the staff workspace speaks a call. A call reaches the desk twice, as
// "patientCalled" and as the queue change after it; both paths key the call by its entry and
// the moment it was made, so it is spoken once, whichever comes first. Calls wait their turn in
// a short queue rather than being lost while another one is spoken.

import { CallQueue, CurrentCalls, callKey, nextEntry, queuePatientName, type AnnounceRequest, type PatientCalled, type QueueEntry } from '../records';

/** What the watcher needs of `VoiceAnnouncer`. */
export interface CallSpeaker {
  /** Settles when the speaker is free again. */
  announce(request: AnnounceRequest): Promise<void> | void;
  isMuted(): boolean;
}

/** A call that names no entry (an older service) is not spoken twice for one patient within this time. */
export const REPEAT_GUARD_MS = 30_000;
/** How many spoken calls are remembered: far more than a clinic makes in a day. */
const REMEMBERED_CALLS = 500;

export interface VoiceSettings {
  announcementLanguage?: string | null;
  voiceGender?: string | null;
}

export interface DoctorPrefs extends VoiceSettings {
  announcementTemplate?: string | null;
  nextPatientTemplate?: string | null;
}

export type { PatientCalled };

const filled = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';
const has = (payload: object, key: string) => Object.prototype.hasOwnProperty.call(payload, key);

export class CallWatcher {
  language = 'mr';
  voiceGender = 'female';
  callTemplate: string | null = null;
  nextTemplate: string | null = null;
  private readonly current = new CurrentCalls();
  private readonly spoken = new Set<string>();
  private readonly queue: CallQueue;
  private keylessCall: { patientId: string; at: number } | null = null;

  constructor(
    private readonly speaker: CallSpeaker,
    private readonly now: () => number = Date.now,
  ) {
    this.queue = new CallQueue(async (request) => {
      await speaker.announce(request);
    }, now);
  }

  /** The clinic profile or "clinicUpdated": blank values keep what is remembered. */
  applyClinic(settings: VoiceSettings | null | undefined): void {
    if (!settings) return;
    if (filled(settings.announcementLanguage)) this.language = settings.announcementLanguage;
    if (filled(settings.voiceGender)) this.voiceGender = settings.voiceGender;
  }

  /**
   * "doctorPrefsUpdated". Answers true when the doctor cleared the language or
   * voice, so the clinic's own settings must be read again.
   */
  applyDoctorPrefs(prefs: DoctorPrefs | null | undefined): boolean {
    if (!prefs || typeof prefs !== 'object') return false;
    this.applyClinic(prefs);
    if (has(prefs, 'announcementTemplate')) this.callTemplate = prefs.announcementTemplate ?? null;
    if (has(prefs, 'nextPatientTemplate')) this.nextTemplate = prefs.nextPatientTemplate ?? null;
    return prefs.announcementLanguage === null || prefs.voiceGender === null;
  }

  /**
   * "patientCalled": spoken unless the queue already reported this call. A missing or null
   * setting keeps what the board remembers; a template of "" is the built-in sentence.
   */
  onPatientCalled(call: PatientCalled | null | undefined): void {
    if (!call || typeof call !== 'object') return;
    this.applyClinic({ announcementLanguage: call.language, voiceGender: call.voiceGender });
    if (typeof call.announcementTemplate === 'string') this.callTemplate = call.announcementTemplate;
    if (typeof call.nextPatientTemplate === 'string') this.nextTemplate = call.nextPatientTemplate;
    let key: string;
    let entry: string;
    if (call.queueId) {
      key = callKey(call.queueId, call.calledAt);
      entry = call.queueId;
    } else {
      entry = `patient:${call.patientId ?? ''}`;
      key = `${entry}@${this.now()}`;
      if (call.patientId) this.keylessCall = { patientId: call.patientId, at: this.now() };
    }
    if (this.spoken.has(key)) return;
    this.say(key, entry, {
      tokenNumber: call.tokenNumber,
      patientName: call.patientName?.trim() || 'Patient',
      nextTokenNumber: call.nextTokenNumber ?? null,
      nextPatientName: call.nextPatientName ?? null,
    });
  }

  /** A polled queue or "queueUpdated": each entry that newly became current is a call. */
  onQueue(entries: readonly QueueEntry[] | null | undefined): void {
    if (!Array.isArray(entries)) return;
    const next = nextEntry(entries);
    for (const entry of this.current.newlyCurrent(entries)) {
      const key = callKey(entry.id, entry.calledAt);
      if (this.spoken.has(key) || this.reportedWithoutKey(entry)) continue;
      this.say(key, entry.id, {
        tokenNumber: entry.tokenNumber,
        patientName: queuePatientName(entry),
        nextTokenNumber: next?.tokenNumber ?? null,
        nextPatientName: next ? queuePatientName(next) : null,
      });
    }
  }

  private reportedWithoutKey(entry: QueueEntry): boolean {
    const call = this.keylessCall;
    return !!call && call.patientId === entry.patient?.id && this.now() - call.at < REPEAT_GUARD_MS;
  }

  private say(key: string, entryId: string, call: Pick<AnnounceRequest, 'tokenNumber' | 'patientName' | 'nextTokenNumber' | 'nextPatientName'>): void {
    if (this.speaker.isMuted()) return;
    this.spoken.add(key);
    if (this.spoken.size > REMEMBERED_CALLS) this.spoken.delete(this.spoken.values().next().value as string);
    this.queue.push(entryId, {
      ...call,
      language: this.language,
      voiceGender: this.voiceGender,
      callTemplate: this.callTemplate,
      nextTemplate: this.nextTemplate,
    });
  }

  /** The board closed: calls still waiting are not spoken. */
  stop(): void {
    this.queue.clear();
  }
}
