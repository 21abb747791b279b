// The assistant dashboard speaks while it is open, keyed by queue entry: the queue it opens
// with is only recorded, so calls made before are not repeated. Calls wait their turn rather
// than being lost while another one is spoken.

import { CallQueue, CurrentCalls, nextEntry, queuePatientName, type AnnounceRequest, type QueueEntry } from '../records';

export class AssistantCalls {
  private readonly current = new CurrentCalls();
  private readonly queue: CallQueue;

  constructor(
    announce: (request: AnnounceRequest) => Promise<void> | void,
    private readonly settings: () => { language: string; voiceGender: string },
    now: () => number = Date.now,
  ) {
    this.queue = new CallQueue(async (request) => {
      await announce(request);
    }, now);
  }

  onQueue(entries: readonly QueueEntry[]): void {
    const next = nextEntry(entries);
    for (const entry of this.current.newlyCurrent(entries)) {
      const { language, voiceGender } = this.settings();
      this.queue.push(entry.id, {
        tokenNumber: entry.tokenNumber,
        patientName: queuePatientName(entry),
        language,
        voiceGender,
        nextTokenNumber: next?.tokenNumber ?? null,
        nextPatientName: next ? queuePatientName(next) : null,
      });
    }
  }

  stop(): void {
    this.queue.clear();
  }
}
