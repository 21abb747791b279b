// Calls waiting to be spoken at a board. Two doctors calling within a second of each other must
// both be heard: calls are spoken one at a time, in the order they came, never dropped because
// another one was being spoken.

import type { AnnounceRequest } from './announcementLanguages';
import type { QueueEntry } from '../types';

/** A "patientCalled" event, as the hub and the kiosk stream carry it. */
export interface PatientCalled {
  patientId?: string | null;
  queueId?: string | null;
  calledAt?: string | null;
  doctorId?: string | null;
  doctorName?: string | null;
  tokenNumber: number;
  patientName?: string | null;
  nextTokenNumber?: number | null;
  nextPatientName?: string | null;
  language?: string | null;
  voiceGender?: string | null;
  announcementTemplate?: string | null;
  nextPatientTemplate?: string | null;
}

/** A call still waiting after this long is stale: the patient has likely gone in already. */
export const STALE_CALL_MS = 60_000;

/** Speaks one announcement; settles when the speaker is free again. */
export type QueuedSpeaker = (request: AnnounceRequest) => Promise<void>;

interface WaitingCall {
  key: string;
  request: AnnounceRequest;
  at: number;
}

export class CallQueue {
  private waiting: WaitingCall[] = [];
  private speaking = false;

  constructor(
    private readonly speak: QueuedSpeaker,
    private readonly now: () => number = Date.now,
  ) {}

  /** Adds a call; a second call of the same `key` replaces the one still waiting. */
  push(key: string, request: AnnounceRequest): void {
    const at = this.now();
    const same = this.waiting.find((c) => c.key === key);
    if (same) {
      same.request = request;
      same.at = at;
    } else {
      this.waiting.push({ key, request, at });
    }
    void this.drain();
  }

  /** Forgets every waiting call (the board closed). */
  clear(): void {
    this.waiting = [];
  }

  private async drain(): Promise<void> {
    if (this.speaking) return;
    this.speaking = true;
    try {
      for (let call = this.waiting.shift(); call; call = this.waiting.shift()) {
        if (this.now() - call.at > STALE_CALL_MS) continue;
        try {
          await this.speak(call.request);
        } catch {
          // A failed announcement must not hold up the calls behind it.
        }
      }
    } finally {
      this.speaking = false;
    }
  }
}

/**
 * One call of an entry: the entry and the moment it was called. A patient sent back and called
 * again is a new call; the queue change that follows a "patientCalled" is the same one.
 */
export function callKey(queueId: string, calledAt: string | null | undefined): string {
  return `${queueId}@${calledAt ?? ''}`;
}

/**
 * Follows the clinic's queue and answers the entries that newly became "CURRENT". With two
 * doctors there can be two current entries: each is reported once, whichever comes first.
 * The first queue seen is only recorded, so calls made before the board opened are not repeated.
 */
export class CurrentCalls {
  private current = new Set<string>();
  private seenFirst = false;

  newlyCurrent<T extends Pick<QueueEntry, 'id' | 'status' | 'calledAt'>>(entries: readonly T[]): T[] {
    const now = entries.filter((e) => e.status === 'CURRENT');
    const keys = new Set(now.map((e) => callKey(e.id, e.calledAt)));
    const fresh = this.seenFirst ? now.filter((e) => !this.current.has(callKey(e.id, e.calledAt))) : [];
    this.current = keys;
    this.seenFirst = true;
    return fresh;
  }

  /** Whether any queue has been seen yet. */
  get started(): boolean {
    return this.seenFirst;
  }
}
