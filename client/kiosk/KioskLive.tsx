import { useKioskLive, type KioskLiveOptions } from './useKioskLive';

/** The activated kiosk's live queue and calls, in a module of its own so a phone never loads it. */
export default function KioskLive(options: KioskLiveOptions) {
  useKioskLive(options);
  return null;
}
