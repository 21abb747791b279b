import type { ServiceSpeech } from '../records/voice/azureSpeech';
import { ANNOUNCEMENT_MUTED_KEY } from '../records/voice/VoiceAnnouncer';
import { createKioskAnnouncer } from './kioskAnnouncer';
import type { KioskClient } from './kioskClient';

function fakeServiceSpeech() {
  const made: { args: string[]; ssml: string }[] = [];
  const service: ServiceSpeech = {
    createSynthesizer(...args) {
      const entry = { args, ssml: '' };
      made.push(entry);
      return {
        speakSsmlAsync(ssml, done) {
          entry.ssml = ssml;
          done?.({ reason: 8 });
        },
        close() {},
      };
    },
    isCompleted: (r) => r.reason === 8,
  };
  return { service, made };
}

describe('createKioskAnnouncer', () => {
  afterEach(() => localStorage.clear());

  it('speaks with the kiosk\'s own token, in the language\'s own full stops, whatever this device\'s mute switch says', async () => {
    localStorage.setItem(ANNOUNCEMENT_MUTED_KEY, 'true');
    const get = vi.fn(() => Promise.resolve({ token: 'kiosk-speech', region: 'centralindia' }));
    const { service, made } = fakeServiceSpeech();
    const voice = createKioskAnnouncer('org-1', () => ({ get }) as unknown as KioskClient, {
      loadServiceSpeech: () => Promise.resolve(service),
      systemSpeech: () => null,
    });

    await voice.announce({ tokenNumber: 14, patientName: 'Asha', language: 'hi', nextTokenNumber: 15, callTemplate: null });
    await voice.announce({ tokenNumber: 16, patientName: 'Ravi', language: 'en', callTemplate: 'Token {token}, {name}, come in' });

    expect(get).toHaveBeenCalledExactlyOnceWith('/speech/kiosk-token', { orgId: 'org-1' });
    expect(made.map((m) => m.args)).toEqual([
      ['kiosk-speech', 'centralindia', 'hi-IN', 'hi-IN-SwaraNeural'],
      ['kiosk-speech', 'centralindia', 'en-IN', 'en-IN-NeerjaNeural'],
    ]);
    expect(made[0].ssml).toContain('टोकन नंबर 14, Asha, कृपया आप अंदर आ जाइए।<break time="800ms"/>अगला टोकन नंबर 15, कृपया तैयार रहिए।</voice>');
    expect(made[1].ssml).toContain('>Token 16, Ravi, come in</voice>');
  });
});
