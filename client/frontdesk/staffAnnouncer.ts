// The staff workspace's one announcer: the invisible call watcher and the
// dashboard's mute switch must share it, so both read the same switch.

import { api } from '../core/apiClient';
import { clientStore } from '../core/clientStore';
import { SpeechTokenCache, VoiceAnnouncer, type KeyValueStore, type SpeechToken } from '../records';

/** GET /speech/token; a 204 or empty answer means no speech key, so system speech is used. */
export async function fetchSpeechToken(): Promise<SpeechToken> {
  const { status, data } = await api.get<SpeechToken | null>('/speech/token');
  if (status === 204 || !data || typeof data !== 'object' || !data.token) {
    throw new Error('No speech service token; using system speech');
  }
  return data;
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
