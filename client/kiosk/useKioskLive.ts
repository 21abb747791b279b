// The activated kiosk's live queue and spoken calls. Not yet wired: the page works on its
// own loads until this follows the event stream.
import type { RefObject } from 'react';
import type { KioskClient } from './kioskClient';
import type { AnnouncementSettings, DoctorPrefsUpdate, KioskClinic, KioskDoctor, KioskQueueEntry } from './kioskTypes';

export interface KioskLiveOptions {
  orgId: string;
  /** The kiosk token; live updates run only while one is held. */
  token: string;
  client: KioskClient;
  clinic: KioskClinic | null;
  doctors: readonly KioskDoctor[];
  queue: readonly KioskQueueEntry[];
  /** The doctor the page's address fixes, when it is one of the clinic's. */
  fixedDoctorId: string | null;
  /** The doctor picked on the register view (or the fixed or only one). */
  selectedDoctorId: string | null;
  /** The remembered call language, voice and templates; read and written at the moment of use. */
  announcement: RefObject<AnnouncementSettings>;
  /** Loads the queue with its wait estimate; skipped while one runs. */
  reloadQueue: () => Promise<void>;
  /** Loads the clinic again; a failure is silent once it has loaded. */
  reloadClinic: () => Promise<void>;
  mergeClinic: (patch: Partial<KioskClinic>) => void;
  applyDoctorPrefs: (update: DoctorPrefsUpdate) => void;
  setRegistrationClosed: (doctorId: string, closed: boolean) => void;
}

export function useKioskLive(options: KioskLiveOptions): void {
  void options;
}
