// The staff workspace's one announcer: the invisible call watcher and the
// dashboard's mute switch must share it, so both read the same switch.

import { api } from '../core/apiClient';
import { clientStore } from '../core/clientStore';
import { SpeechTokenCache, VoiceAnnouncer, type KeyValueStore, type SpeechToken } from '../records';

/**
 * GET /speech/token. Any failure (503 when the service holds no speech key, 502 when the speech
 * service refused) rejects, and the announcer speaks with the system's voices instead.
 */
export async function fetchSpeechToken(): Promise<SpeechToken> {
  return (await api.get<SpeechToken>('/speech/token')).data;
}

function storeAdapter(): KeyValueStore {
  const store = clientStore();
  return {
    getItem: (key) => store.get(key),
    setItem: (key, value) => store.set(key, value),
    removeItem: (key) => store.remove(key),
  };
}

let shared: VoiceAnnouncer | undefined;

export function staffAnnouncer(): VoiceAnnouncer {
  return (shared ??= new VoiceAnnouncer({ tokens: new SpeechTokenCache(fetchSpeechToken), store: storeAdapter }));
}
