// Speaks queue calls in the waiting area: through the Azure Speech service when
// a token can be had, otherwise through the system's own speech synthesis.
// One announcement at a time: a call that arrives while one is speaking is dropped here, so
// screens that must not lose calls wait their turn in a `CallQueue`.

import {
  announcementSpeechText,
  composeAnnouncement,
  resolveAnnouncementLanguage,
  resolveVoiceGender,
  voiceName,
  type AnnounceRequest,
  type AnnouncementLanguage,
  type AnnouncementText,
  type SentenceEnding,
  type VoiceGender,
} from './announcementLanguages';
import { buildSsml } from './ssml';
import { SpeechTokenCache, type SpeechTokenFetcher } from './speechTokenCache';
import { loadAzureSpeech, type ServiceSpeech } from './azureSpeech';

/** The persisted per-device key-value store (the client store wraps localStorage). */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export const ANNOUNCEMENT_MUTED_KEY = 'announcement_muted';

/** The system's speech synthesis, or what stands in for it. */
export interface SystemSpeech {
  synthesis: Pick<SpeechSynthesis, 'speak' | 'cancel' | 'getVoices'>;
  createUtterance(text: string): SpeechSynthesisUtterance;
}

export interface VoiceAnnouncerOptions {
  /** GET /speech/token, or a cache already shared with others. */
  tokens: SpeechTokenFetcher | SpeechTokenCache;
  /** Where the mute switch lives; localStorage unless given. */
  store?: () => KeyValueStore;
  /** The speech service's client; the Azure Speech SDK unless given. */
  loadServiceSpeech?: () => Promise<ServiceSpeech>;
  /** The system speech, or null where the platform has none. */
  systemSpeech?: () => SystemSpeech | null;
  /** Where the first click or touch is awaited. */
  gestureTarget?: () => EventTarget | null;
  /** How sentences end; "dot" unless given. */
  sentenceEnding?: SentenceEnding;
}

export const SERVICE_SPEECH_TIMEOUT_MS = 30_000;
export const SYSTEM_SPEECH_TIMEOUT_MS = 15_000;
export const SPEAKING_RELEASE_DELAY_MS = 500;
export const SYSTEM_SPEECH_START_DELAY_MS = 100;
export const SYSTEM_SPEECH_RATE = 0.9;

function withTimeout<T>(work: Promise<T>, ms: number, reason: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(reason)), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

function browserSystemSpeech(): SystemSpeech | null {
  if (typeof window === 'undefined' || !window.speechSynthesis || typeof SpeechSynthesisUtterance !== 'function') {
    return null;
  }
  return { synthesis: window.speechSynthesis, createUtterance: (text) => new SpeechSynthesisUtterance(text) };
}

/**
 * The installed voice that suits the language and gender: by the gender words in
 * its name, else the language's first voice, else none (the system default).
 */
export function pickSystemVoice(
  voices: readonly SpeechSynthesisVoice[],
  languageCode: string,
  gender: VoiceGender,
): SpeechSynthesisVoice | undefined {
  const ofLanguage = voices.filter((v) => v.lang.toLowerCase().startsWith(languageCode.toLowerCase()));
  const suits = (v: SpeechSynthesisVoice) => {
    const name = v.name.toLowerCase();
    const female = name.includes('female') || name.includes('woman') || name.includes('girl');
    if (gender === 'female') return female;
    // "woman" and "female" contain "man" and "male": they never count as male voices.
    const male = (name.includes('male') && !name.includes('female')) || (name.includes('man') && !name.includes('woman'));
    return male || name.includes('boy');
  };
  return ofLanguage.find(suits) ?? ofLanguage[0];
}

export class VoiceAnnouncer {
  private readonly tokens: SpeechTokenCache;
  private readonly store: () => KeyValueStore;
  private readonly loadServiceSpeech: () => Promise<ServiceSpeech>;
  private readonly systemSpeech: () => SystemSpeech | null;
  private readonly gestureTarget: () => EventTarget | null;
  private readonly sentenceEnding: SentenceEnding;
  private speaking = false;
  private finished: Array<() => void> = [];
  // Which announcement holds the announcer: a late end or watchdog of an earlier one must not
  // free it under the next.
  private turn = 0;
  private unlocked = false;
  private listening = false;

  constructor(options: VoiceAnnouncerOptions) {
    this.tokens = options.tokens instanceof SpeechTokenCache ? options.tokens : new SpeechTokenCache(options.tokens);
    this.store = options.store ?? (() => window.localStorage);
    this.loadServiceSpeech = options.loadServiceSpeech ?? loadAzureSpeech;
    this.systemSpeech = options.systemSpeech ?? browserSystemSpeech;
    this.gestureTarget = options.gestureTarget ?? (() => (typeof window === 'undefined' ? null : window));
    this.sentenceEnding = options.sentenceEnding ?? 'dot';
  }

  /** True while an announcement is being spoken (further calls are dropped). */
  get isSpeaking(): boolean {
    return this.speaking;
  }

  /** Fetches a speech token ahead of the first call; failures are ignored. */
  prefetchToken(): void {
    this.tokens.prefetch();
  }

  /** Waits for the first click or touch to unlock system speech, and fetches a token. */
  prepare(): void {
    this.listenForUnlock();
    this.prefetchToken();
  }

  isMuted(): boolean {
    try {
      return this.store().getItem(ANNOUNCEMENT_MUTED_KEY) === 'true';
    } catch {
      return false;
    }
  }

  /** Flips this device's mute switch and answers the new state (true: muted). */
  toggleMute(): boolean {
    const muted = !this.isMuted();
    try {
      this.store().setItem(ANNOUNCEMENT_MUTED_KEY, String(muted));
    } catch {
      // Nothing was stored: report the state that still holds.
      return this.isMuted();
    }
    return muted;
  }

  /**
   * Starts speaking one announcement; the promise settles when the announcer is free again.
   * Dropped (settling at once) while another one speaks.
   */
  announce(request: AnnounceRequest): Promise<void> {
    if (this.speaking) return Promise.resolve();
    const done = new Promise<void>((resolve) => this.finished.push(resolve));
    const turn = ++this.turn;
    const language = resolveAnnouncementLanguage(request.language);
    const gender = resolveVoiceGender(request.voiceGender);
    const text = composeAnnouncement(request, this.sentenceEnding);
    this.speaking = true;
    this.cancelSystemSpeech();
    this.speakWithService(text, language, gender).then(
      () => {
        setTimeout(() => this.release(turn), SPEAKING_RELEASE_DELAY_MS);
      },
      () => {
        try {
          this.speakWithSystem(text, language, gender, turn);
        } catch {
          // A broken speech engine loses this call but must not silence later ones.
          this.release(turn);
        }
      },
    );
    return done;
  }

  private release(turn: number): void {
    if (!this.speaking || turn !== this.turn) return;
    this.speaking = false;
    this.finished.splice(0).forEach((resolve) => resolve());
  }

  private async speakWithService(text: AnnouncementText, language: AnnouncementLanguage, gender: VoiceGender) {
    // A stalled token request or SDK download must not hold the announcer for
    // good: past the same 30 s the call goes to system speech instead.
    const [{ token, region }, service] = await withTimeout(
      Promise.all([this.tokens.get(), this.loadServiceSpeech()]),
      SERVICE_SPEECH_TIMEOUT_MS,
      'the speech service could not be reached',
    );
    const voice = voiceName(language, gender);
    const synthesizer = service.createSynthesizer(token, region, language.locale, voice);
    const ssml = buildSsml(text, language.locale, voice);
    try {
      await new Promise<void>((resolve, reject) => {
        // Completion, another ending, an error or the watchdog: the first one decides.
        let decided = false;
        const decide = (completed: boolean, reason: string) => {
          if (decided) return;
          decided = true;
          clearTimeout(watchdog);
          if (completed) resolve();
          else reject(new Error(reason));
        };
        const watchdog = setTimeout(() => decide(false, 'no answer from the speech service'), SERVICE_SPEECH_TIMEOUT_MS);
        try {
          synthesizer.speakSsmlAsync(
            ssml,
            (result) => decide(service.isCompleted(result), 'synthesis did not complete'),
            (error) => decide(false, error),
          );
        } catch (error) {
          decide(false, String(error));
        }
      });
    } finally {
      // Closing ends the service connection; audio already received still plays out.
      try {
        synthesizer.close();
      } catch {
        // already closed
      }
    }
  }

  private speakWithSystem(text: AnnouncementText, language: AnnouncementLanguage, gender: VoiceGender, turn: number): void {
    const speech = this.systemSpeech();
    if (!speech) {
      this.release(turn);
      return;
    }
    this.cancelSystemSpeech();
    const utterance = speech.createUtterance(announcementSpeechText(text));
    utterance.lang = language.locale;
    utterance.rate = SYSTEM_SPEECH_RATE;
    try {
      const voice = pickSystemVoice(speech.synthesis.getVoices(), language.code, gender);
      if (voice) utterance.voice = voice;
    } catch {
      // no voice list: the system default voice speaks
    }
    const watchdog = setTimeout(() => this.release(turn), SYSTEM_SPEECH_TIMEOUT_MS);
    const done = () => {
      clearTimeout(watchdog);
      this.release(turn);
    };
    utterance.onend = done;
    utterance.onerror = done;
    setTimeout(() => {
      try {
        speech.synthesis.speak(utterance);
      } catch {
        done();
      }
    }, SYSTEM_SPEECH_START_DELAY_MS);
  }

  private cancelSystemSpeech(): void {
    try {
      this.systemSpeech()?.synthesis.cancel();
    } catch {
      // nothing was speaking
    }
  }

  private listenForUnlock(): void {
    if (this.listening || this.unlocked) return;
    const target = this.gestureTarget();
    if (!target) return;
    this.listening = true;
    // touchend, not touchstart: only the end of a touch counts as a user gesture.
    const events = ['click', 'touchend'] as const;
    const onGesture = () => {
      for (const name of events) target.removeEventListener(name, onGesture, true);
      this.listening = false;
      this.unlockSystemSpeech();
    };
    for (const name of events) target.addEventListener(name, onGesture, true);
  }

  // Audio may only play after a user gesture: a silent utterance spoken inside
  // the gesture lets later announcements play without one.
  private unlockSystemSpeech(): void {
    const speech = this.systemSpeech();
    if (!speech || this.unlocked) return;
    try {
      speech.synthesis.getVoices();
      const silent = speech.createUtterance('');
      silent.volume = 0;
      speech.synthesis.speak(silent);
      this.unlocked = true;
    } catch {
      // the next Prepare tries again
    }
  }
}
