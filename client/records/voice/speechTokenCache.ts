// The speech service's short-lived authorisation, shared by every announcement.

/** The answer of GET /speech/token. */
export interface SpeechToken {
  token: string;
  region: string;
}

export type SpeechTokenFetcher = () => Promise<SpeechToken>;

/** A token is kept this long after it arrives (it is issued for ten minutes). */
export const SPEECH_TOKEN_LIFETIME_MS = 540_000;
/** A token this close to expiry is not handed out any more. */
export const SPEECH_TOKEN_MIN_REMAINING_MS = 60_000;

export class SpeechTokenCache {
  private cached: { value: SpeechToken; expiresAt: number } | null = null;
  private inFlight: Promise<SpeechToken> | null = null;

  constructor(
    private readonly fetchToken: SpeechTokenFetcher,
    private readonly now: () => number = Date.now,
  ) {}

  /** A usable token: the cached one, the request already under way, or a new request. */
  get(): Promise<SpeechToken> {
    if (this.cached && this.cached.expiresAt - this.now() > SPEECH_TOKEN_MIN_REMAINING_MS) {
      return Promise.resolve(this.cached.value);
    }
    if (this.inFlight) return this.inFlight;
    // Started on a later turn, so even a fetcher that throws at once clears the slot.
    const request: Promise<SpeechToken> = Promise.resolve()
      .then(() => this.fetchToken())
      .then((answer) => {
        if (!answer || typeof answer.token !== 'string' || typeof answer.region !== 'string' || !answer.token) {
          throw new Error('The speech token answer holds no token and region');
        }
        const value = { token: answer.token, region: answer.region };
        this.cached = { value, expiresAt: this.now() + SPEECH_TOKEN_LIFETIME_MS };
        return value;
      })
      .finally(() => {
        if (this.inFlight === request) this.inFlight = null;
      });
    this.inFlight = request;
    return request;
  }

  /** Fetches ahead of need; a failure is left for the next real request to meet. */
  prefetch(): void {
    this.get().catch(() => undefined);
  }
}
