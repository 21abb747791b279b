import { useEffect, useRef } from 'react';
import { api } from '../core/apiClient';
import { useRealtime } from '../core/RealtimeProvider';
import type { QueueEntry } from '../records';
import { CallWatcher, type CallSpeaker, type DoctorPrefs, type PatientCalled, type VoiceSettings } from './callWatcher';
import { QueueFreshness } from './queueBoard';
import { staffAnnouncer } from './staffAnnouncer';

export const ANNOUNCER_QUEUE_POLL_MS = 10_000;
export const ANNOUNCER_PROFILE_POLL_MS = 30_000;

/** The part of `VoiceAnnouncer` the staff workspace uses. */
export type StaffSpeaker = CallSpeaker & { prepare(): void };

/**
 * Invisible: speaks every call in the staff workspace, on whichever page is open,
 * from the pushed events with the queue poll as fallback.
 */
export default function QueueAnnouncer({ speaker }: { speaker?: StaffSpeaker }) {
  const { subscribe } = useRealtime();
  const speakerRef = useRef(speaker);

  useEffect(() => {
    const voice = speakerRef.current ?? staffAnnouncer();
    const watcher = new CallWatcher(voice);
    let alive = true;
    voice.prepare();

    const loadProfile = () =>
      api.get<VoiceSettings>('/clinic/profile').then(
        ({ data }) => alive && watcher.applyClinic(data),
        () => undefined,
      );
    const freshness = new QueueFreshness();
    const loadQueue = () => {
      const stillNews = freshness.pollStarted();
      return api.get<QueueEntry[]>('/queue').then(
        ({ data }) => alive && stillNews() && watcher.onQueue(data),
        () => undefined,
      );
    };

    void loadProfile().then(() => alive && loadQueue());
    const queueTimer = setInterval(() => void loadQueue(), ANNOUNCER_QUEUE_POLL_MS);
    const profileTimer = setInterval(() => void loadProfile(), ANNOUNCER_PROFILE_POLL_MS);
    const unsubscribe = [
      subscribe('patientCalled', (payload) => {
        freshness.pushed();
        watcher.onPatientCalled(payload as PatientCalled);
      }),
      subscribe('queueUpdated', (payload) => {
        freshness.pushed();
        watcher.onQueue(payload as QueueEntry[]);
      }),
      subscribe('clinicUpdated', (payload) => watcher.applyClinic(payload as VoiceSettings)),
      subscribe('doctorPrefsUpdated', (payload) => {
        if (watcher.applyDoctorPrefs(payload as DoctorPrefs)) void loadProfile();
      }),
    ];
    return () => {
      alive = false;
      watcher.stop();
      clearInterval(queueTimer);
      clearInterval(profileTimer);
      unsubscribe.forEach((off) => off());
    };
  }, [subscribe]);

  return null;
}
