// The assistant dashboard speaks while it is open, keyed by queue entry: the
// queue it opens with is only recorded, so calls made before are not repeated.

import { currentEntry, nextEntry, type AnnounceRequest, type QueueEntry } from '../records';

export class AssistantCalls {
  private currentId: string | null = null;
  private seen = false;

  constructor(
    private readonly announce: (request: AnnounceRequest) => void,
    private readonly settings: () => { language: string; voiceGender: string },
  ) {}

  onQueue(entries: readonly QueueEntry[]): void {
    const current = currentEntry(entries);
    const id = current?.id ?? null;
    if (!this.seen || !current || id === this.currentId) {
      this.seen = true;
      this.currentId = id;
      return;
    }
    this.currentId = id;
    const next = nextEntry(entries);
    const { language, voiceGender } = this.settings();
    this.announce({
      tokenNumber: current.tokenNumber,
      patientName: current.patient?.name ?? current.patientName ?? '',
      language,
      voiceGender,
      nextTokenNumber: next?.tokenNumber ?? null,
      nextPatientName: next ? (next.patient?.name ?? next.patientName ?? null) : null,
    });
  }
}
