// The staff workspace's one announcer: the invisible call watcher and the
// dashboard's mute switch must share it, so both read the same switch.

import { clientStore } from '../core/clientStore';
import { VoiceAnnouncer, type KeyValueStore } from '../records';
import { pageSpeechTokens } from '../records/voice/pageSpeechTokens';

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
  return (shared ??= new VoiceAnnouncer({ tokens: pageSpeechTokens(), store: storeAdapter }));
}
