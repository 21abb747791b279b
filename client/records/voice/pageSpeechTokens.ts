// The page's one speech-token cache: the doctor's prefetch and every announcer share it, so a
// page never holds two tokens or asks for one twice.

import { api } from '../../core/apiClient';
import { SpeechTokenCache, type SpeechToken } from './speechTokenCache';

/**
 * GET /speech/token. Any failure (503 when the service holds no speech key, 502 when the speech
 * service refused) rejects, and announcers speak with the system's voices instead.
 */
export async function fetchSpeechToken(): Promise<SpeechToken> {
  return (await api.get<SpeechToken>('/speech/token')).data;
}

let shared: SpeechTokenCache | undefined;

export function pageSpeechTokens(): SpeechTokenCache {
  return (shared ??= new SpeechTokenCache(fetchSpeechToken));
}
