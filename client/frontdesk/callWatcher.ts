// Decides when the staff workspace speaks a call. A call reaches the desk twice,
// as "patientCalled" and as the queue change after it; both paths key the call by
// the patient's id, so the recorded id and the repeat guard let it be spoken once.

import { currentEntry, nextEntry, type AnnounceRequest, type QueueEntry } from '../records';

/** What the watcher needs of `VoiceAnnouncer`. */
export interface CallSpeaker {
  announce(request: AnnounceRequest): void;
  isMuted(): boolean;
}

/** The same patient is not spoken twice within this time. */
export const REPEAT_GUARD_MS = 30_000;

export interface VoiceSettings {
  announcementLanguage?: string | null;
  voiceGender?: string | null;
}

export interface DoctorPrefs extends VoiceSettings {
  announcementTemplate?: string | null;
  nextPatientTemplate?: string | null;
}

export interface PatientCalled {
  patientId?: string | null;
  tokenNumber: number;
  patientName: string;
  nextTokenNumber?: number | null;
  nextPatientName?: string | null;
  language?: string | null;
  voiceGender?: string | null;
  announcementTemplate?: string | null;
  nextPatientTemplate?: string | null;
}

const filled = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';
const has = (payload: object, key: string) => Object.prototype.hasOwnProperty.call(payload, key);

export class CallWatcher {
  language = 'mr';
  voiceGender = 'female';
  callTemplate: string | null = null;
  nextTemplate: string | null = null;
  private currentPatientId: string | null = null;
  private firstQueueSeen = false;
  private lastAnnounced: { patientId: string; at: number } | null = null;

  constructor(
    private readonly speaker: CallSpeaker,
    private readonly now: () => number = Date.now,
  ) {}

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

  /** "patientCalled": spoken at once, and recorded so the queue change after it stays silent. */
  onPatientCalled(call: PatientCalled | null | undefined): void {
    if (!call || typeof call !== 'object') return;
    if (filled(call.language)) this.language = call.language;
    if (filled(call.voiceGender)) this.voiceGender = call.voiceGender;
    if (has(call, 'announcementTemplate')) this.callTemplate = call.announcementTemplate ?? null;
    if (has(call, 'nextPatientTemplate')) this.nextTemplate = call.nextPatientTemplate ?? null;
    const patientId = call.patientId ?? null;
    this.currentPatientId = patientId;
    this.firstQueueSeen = true;
    this.speak(patientId, {
      tokenNumber: call.tokenNumber,
      patientName: call.patientName,
      language: filled(call.language) ? call.language : 'mr',
      voiceGender: filled(call.voiceGender) ? call.voiceGender : 'female',
      nextTokenNumber: call.nextTokenNumber ?? null,
      nextPatientName: call.nextPatientName ?? null,
      callTemplate: call.announcementTemplate ?? null,
      nextTemplate: call.nextPatientTemplate ?? null,
    });
  }

  /** A polled queue or "queueUpdated". The first one seen is only recorded. */
  onQueue(entries: readonly QueueEntry[] | null | undefined): void {
    if (!Array.isArray(entries)) return;
    const current = currentEntry(entries);
    const patientId = current?.patient?.id || null;
    if (!this.firstQueueSeen) {
      this.firstQueueSeen = true;
      this.currentPatientId = patientId;
      return;
    }
    if (!current || !patientId) {
      this.currentPatientId = patientId;
      return;
    }
    if (patientId === this.currentPatientId) return;
    this.currentPatientId = patientId;
    const next = nextEntry(entries);
    this.speak(patientId, {
      tokenNumber: current.tokenNumber,
      patientName: current.patient?.name ?? current.patientName ?? '',
      language: this.language,
      voiceGender: this.voiceGender,
      nextTokenNumber: next?.tokenNumber ?? null,
      nextPatientName: next ? (next.patient?.name ?? next.patientName ?? null) : null,
      callTemplate: this.callTemplate,
      nextTemplate: this.nextTemplate,
    });
  }

  private speak(patientId: string | null, request: AnnounceRequest): void {
    if (this.speaker.isMuted()) return;
    const at = this.now();
    if (patientId && this.lastAnnounced?.patientId === patientId && at - this.lastAnnounced.at < REPEAT_GUARD_MS) return;
    if (patientId) this.lastAnnounced = { patientId, at };
    this.speaker.announce(request);
  }
}
