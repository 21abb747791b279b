// For tests: a speaker that takes `ms` per announcement, records what it was asked to say, and
// notices when two announcements overlap.
import type { AnnounceRequest } from './announcementLanguages';

export function slowSpeaker(ms: number) {
  const requests: AnnounceRequest[] = [];
  let active = 0;
  let overlapped = false;
  const speak = (request: AnnounceRequest) => {
    active++;
    overlapped ||= active > 1;
    requests.push(request);
    return new Promise<void>((resolve) =>
      setTimeout(() => {
        active--;
        resolve();
      }, ms),
    );
  };
  return {
    requests,
    speak,
    overlapped: () => overlapped,
    /** "token name" of each announcement, in order. */
    said: () => requests.map((r) => `${r.tokenNumber} ${r.patientName}`),
  };
}
