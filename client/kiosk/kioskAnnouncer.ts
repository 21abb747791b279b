// The waiting-room kiosk's voice: the announcer the front desk uses, authorised by the kiosk's
// own speech token (its kiosk token stands in for a sign-in) and with sentences that end in the
// language's own full stop. Only an activated kiosk loads this; a patient's phone never does.

import type { SpeechToken } from '../records/voice/speechTokenCache';
import { VoiceAnnouncer, type VoiceAnnouncerOptions } from '../records/voice/VoiceAnnouncer';
import type { KioskClient } from './kioskClient';

/** `speech` stands in for the platform's speech in tests. */
export function createKioskAnnouncer(
  orgId: string,
  client: () => KioskClient,
  speech: Pick<VoiceAnnouncerOptions, 'loadServiceSpeech' | 'systemSpeech'> = {},
): VoiceAnnouncer {
  return new VoiceAnnouncer({
    ...speech,
    tokens: () => client().get<SpeechToken>('/speech/kiosk-token', { orgId }),
    sentenceEnding: 'own',
  });
}
