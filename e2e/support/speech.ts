// A stand-in for the system speech: records what would be spoken instead of speaking it. Each
// utterance takes `speakMs`, so calls that arrive while one is spoken really have to wait.
import type { BrowserContext, Page } from '@playwright/test';

export async function recordSpeech(context: BrowserContext, speakMs = 10): Promise<void> {
  await context.addInitScript((ms) => {
    const spoken: string[] = [];
    (window as unknown as { spoken: string[] }).spoken = spoken;
    let speaking = false;
    const stand = {
      speak(u: SpeechSynthesisUtterance) {
        if (!u.text) return;
        if (speaking) spoken.push('(overlap)');
        speaking = true;
        spoken.push(u.text);
        setTimeout(() => {
          speaking = false;
          u.onend?.(new Event('end') as SpeechSynthesisEvent);
        }, ms);
      },
      cancel() {},
      getVoices: () => [],
      addEventListener() {},
      removeEventListener() {},
    };
    Object.defineProperty(window, 'speechSynthesis', { value: stand, configurable: true });
  }, speakMs);
}

export function spokenOn(page: Page): () => Promise<string[]> {
  return () => page.evaluate(() => (window as unknown as { spoken: string[] }).spoken);
}
