// The activated kiosk's live queue and spoken calls: the organisation's event stream, with the
// queue and clinic polls and the heartbeat behind it, and the kiosk's announcer. Runs while the
// kiosk holds a token and knows its clinic; never in QR mode, which holds no token.
import { useEffect, useRef, type RefObject } from 'react';
import type { QueueEntry } from '../records/types';
import type { PatientCalled } from '../records/voice/callQueue';
import type { VoiceAnnouncer } from '../records/voice/VoiceAnnouncer';
import { KioskCalls, type CallEntry, type KioskCallContext } from './kioskCalls';
import { getKioskAbsoluteBase, type KioskClient } from './kioskClient';
import type { AnnouncementSettings, DoctorPrefsUpdate, KioskClinic, KioskDoctor, KioskQueueEntry } from './kioskTypes';

export const KIOSK_QUEUE_POLL_MS = 15_000;
export const KIOSK_CLINIC_POLL_MS = 60_000;
export const KIOSK_HEARTBEAT_MS = 15_000;
export const KIOSK_SPEECH_TOKEN_RENEW_MS = 480_000;

/** The events the kiosk stream carries. */
export const KIOSK_EVENTS = ['queueUpdated', 'patientCalled', 'clinicUpdated', 'doctorPrefsUpdated', 'registrationStatusChanged'] as const;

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
  /** Takes a queue the service pushed in place of the one shown. */
  replaceQueue: (entries: QueueEntry[]) => void;
  /** Loads the clinic again; a failure is silent once it has loaded. */
  reloadClinic: () => Promise<void>;
  mergeClinic: (patch: Partial<KioskClinic>) => void;
  applyDoctorPrefs: (update: DoctorPrefsUpdate) => void;
  setRegistrationClosed: (doctorId: string, closed: boolean) => void;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const filled = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

/** What the call rules read of the page, at the moment a call or a queue arrives. */
function callContext(o: KioskLiveOptions): KioskCallContext {
  return { fixedDoctorId: o.fixedDoctorId, announcement: o.announcement.current, clinic: o.clinic };
}

export function kioskEventsUrl(orgId: string, token: string): string {
  return `${getKioskAbsoluteBase()}/kiosk/${encodeURIComponent(orgId)}/events?token=${encodeURIComponent(token)}`;
}

export function useKioskLive(options: KioskLiveOptions): void {
  const latest = useRef(options);
  const calls = useRef<KioskCalls | null>(null);
  const { orgId, token, queue } = options;
  const kioskClinicId = options.clinic?.kioskClinicId ?? null;

  useEffect(() => {
    latest.current = options;
  });

  useEffect(() => {
    if (!token || !kioskClinicId) return;
    // Handlers read the page as it is when an event arrives, not as it was when the stream opened.
    const context = () => callContext(latest.current);
    const reloadQueue = () => void latest.current.reloadQueue().catch(() => undefined);
    const reloadClinic = () => void latest.current.reloadClinic().catch(() => undefined);
    const heartbeat = () =>
      void latest.current.client.post('/clinic/kiosk-heartbeat', { clinicId: kioskClinicId }).catch(() => undefined);

    const announcer: Promise<VoiceAnnouncer> = import('./kioskAnnouncer').then(({ createKioskAnnouncer }) => {
      const voice = createKioskAnnouncer(orgId, () => latest.current.client);
      voice.prepare();
      return voice;
    });
    announcer.catch(() => undefined);
    const watcher = new KioskCalls(async (request) => (await announcer).announce(request));
    calls.current = watcher;
    watcher.onQueue(latest.current.queue, context());

    const source = new EventSource(kioskEventsUrl(orgId, token));
    const on = (event: (typeof KIOSK_EVENTS)[number], handle: (payload: unknown) => void) =>
      source.addEventListener(event, (message) => {
        let payload: unknown;
        try {
          payload = JSON.parse((message as MessageEvent<string>).data);
        } catch {
          return; // not one JSON document: ignored
        }
        handle(payload);
      });
    on('queueUpdated', (payload) => {
      if (!Array.isArray(payload)) return;
      watcher.onQueue(payload as CallEntry[], context());
      latest.current.replaceQueue(payload as QueueEntry[]);
    });
    on('patientCalled', (payload) => {
      const call = payload as PatientCalled;
      if (watcher.onPatientCalled(call, context()) && filled(call.language)) {
        latest.current.mergeClinic({
          announcementLanguage: call.language,
          ...(filled(call.voiceGender) ? { voiceGender: call.voiceGender } : {}),
        });
      }
      reloadQueue();
    });
    on('clinicUpdated', (payload) => {
      if (isObject(payload)) latest.current.mergeClinic(payload as Partial<KioskClinic>);
    });
    on('doctorPrefsUpdated', (payload) => {
      if (isObject(payload) && filled(payload.doctorId)) latest.current.applyDoctorPrefs(payload as unknown as DoctorPrefsUpdate);
    });
    on('registrationStatusChanged', (payload) => {
      if (isObject(payload) && filled(payload.doctorId) && typeof payload.closed === 'boolean') {
        latest.current.setRegistrationClosed(payload.doctorId, payload.closed);
      }
    });

    reloadQueue();
    heartbeat();
    const timers = [
      setInterval(reloadQueue, KIOSK_QUEUE_POLL_MS),
      setInterval(reloadClinic, KIOSK_CLINIC_POLL_MS),
      setInterval(heartbeat, KIOSK_HEARTBEAT_MS),
      setInterval(() => void announcer.then((voice) => voice.prefetchToken(), () => undefined), KIOSK_SPEECH_TOKEN_RENEW_MS),
    ];
    return () => {
      source.close();
      timers.forEach(clearInterval);
      watcher.stop();
      if (calls.current === watcher) calls.current = null;
    };
  }, [orgId, token, kioskClinicId]);

  // Every queue the page takes (its own loads and the polls) is checked for new calls.
  useEffect(() => {
    calls.current?.onQueue(queue, callContext(latest.current));
  }, [queue]);
}
