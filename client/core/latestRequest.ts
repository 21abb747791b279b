/**
 * Drops answers to superseded requests: a slow answer for an older search text or page must
 * not replace the answer to the newest one.
 */
export class LatestRequest {
  private issued = 0;

  /** Call as a request starts; the answer says whether it is still the newest request. */
  begin(): () => boolean {
    const ticket = ++this.issued;
    return () => ticket === this.issued;
  }
}
