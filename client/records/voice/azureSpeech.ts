// The Azure Speech SDK behind a narrow seam. The SDK is large, so it is only
// fetched the first time an announcement goes to the speech service.

export interface SpeechSynthesisOutcome {
  reason: number;
}

export interface ServiceSynthesizer {
  speakSsmlAsync(ssml: string, cb?: (result: SpeechSynthesisOutcome) => void, err?: (error: string) => void): void;
  close(): void;
}

export interface ServiceSpeech {
  /** A synthesizer authorised by the token, for the locale and voice, speaking to the default output. */
  createSynthesizer(token: string, region: string, locale: string, voice: string): ServiceSynthesizer;
  /** Whether a result reports the synthesis as completed. */
  isCompleted(result: SpeechSynthesisOutcome): boolean;
}

export async function loadAzureSpeech(): Promise<ServiceSpeech> {
  const sdk = await import('microsoft-cognitiveservices-speech-sdk');
  return {
    createSynthesizer(token, region, locale, voice) {
      const config = sdk.SpeechConfig.fromAuthorizationToken(token, region);
      config.speechSynthesisLanguage = locale;
      config.speechSynthesisVoiceName = voice;
      return new sdk.SpeechSynthesizer(config, sdk.AudioConfig.fromDefaultSpeakerOutput());
    },
    isCompleted: (result) => result.reason === sdk.ResultReason.SynthesizingAudioCompleted,
  };
}
