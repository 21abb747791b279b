// "Today" as the clinic counts it. Payments, queues and attendance are filed under the clinic's
// calendar day in the clinic's time zone; a computer set to another zone (a desk PC left on UTC
// turns to the previous day at 18:30 in India) or with a wrong clock would ask for the wrong day.
// The clinic profile says the clinic's zone, its day and the service's clock; pages take their
// day from that, and only until it has been read from India's zone on this computer's clock.
import { useEffect, useState } from 'react';
import { api } from './apiClient';
import { pageSessionStore } from './session';

/** The zone every clinic of the service is in unless its profile says otherwise. */
export const DEFAULT_CLINIC_ZONE = 'Asia/Kolkata';
/** How long a read calendar is trusted before it is read again (clock drift, a moved zone). */
export const CALENDAR_FRESH_MS = 60 * 60_000;

export interface ClinicCalendar {
  timeZone: string;
  /** The clinic's day when the service answered. */
  clinicDay: string;
  /** The service's clock minus this computer's, in milliseconds. */
  skewMs: number;
}

const DAY = /^\d{4}-\d{2}-\d{2}$/;

/** YYYY-MM-DD of the instant in the zone; null when this engine does not know the zone. */
export function dayInZone(timeZone: string, at: number): string | null {
  try {
    const parts = new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' }).formatToParts(new Date(at));
    const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
    const day = `${part('year')}-${part('month')}-${part('day')}`;
    return DAY.test(day) ? day : null;
  } catch {
    return null;
  }
}

/** The calendar a clinic profile answer carries, or null when it carries none. */
export function calendarFromProfile(profile: unknown, receivedAt: number): ClinicCalendar | null {
  if (!profile || typeof profile !== 'object') return null;
  const { timeZone, clinicDay, serverTime } = profile as { timeZone?: unknown; clinicDay?: unknown; serverTime?: unknown };
  if (typeof clinicDay !== 'string' || !DAY.test(clinicDay)) return null;
  const served = typeof serverTime === 'string' ? Date.parse(serverTime) : NaN;
  return {
    timeZone: typeof timeZone === 'string' && timeZone ? timeZone : DEFAULT_CLINIC_ZONE,
    clinicDay,
    skewMs: Number.isFinite(served) ? served - receivedAt : 0,
  };
}

/** The clinic's day at `now` (this computer's clock) by the calendar, or by India's zone without one. */
export function clinicDayAt(calendar: ClinicCalendar | null, now: number): string {
  if (!calendar) return dayInZone(DEFAULT_CLINIC_ZONE, now) ?? new Date(now).toLocaleDateString('en-CA');
  // A zone this engine does not know: the service's own day, right until the clinic's midnight.
  return dayInZone(calendar.timeZone, now + calendar.skewMs) ?? calendar.clinicDay;
}

/** The clinic's month at `now`: year and month (1-12). */
export function clinicMonthAt(calendar: ClinicCalendar | null, now: number): { year: number; month: number } {
  const [year, month] = clinicDayAt(calendar, now).split('-').map(Number);
  return { year, month };
}

// One reading per page session, shared by every page that asks.
let known: { calendar: ClinicCalendar; at: number } | null = null;
let reading: Promise<ClinicCalendar | null> | null = null;
const listeners = new Set<() => void>();

// A sign-in to another clinic may be in another time zone: its calendar is read afresh. Watched
// from the first reading on: before it there is nothing to forget.
let watching = false;
function forgetOnClinicChange() {
  if (watching) return;
  watching = true;
  const session = pageSessionStore();
  let clinic = session.getState().user?.clinicId;
  session.subscribe(() => {
    const next = session.getState().user?.clinicId;
    if (next !== clinic) forgetClinicCalendar();
    clinic = next;
  });
}

/** Reads the clinic's calendar from its profile unless a fresh one is known; never rejects. */
export function learnClinicCalendar(): Promise<ClinicCalendar | null> {
  forgetOnClinicChange();
  if (known && Date.now() - known.at < CALENDAR_FRESH_MS) return Promise.resolve(known.calendar);
  if (reading) return reading;
  const asked = Date.now();
  reading = api
    .get<unknown>('/clinic/profile')
    .then(({ data }) => {
      // The answer's moment is taken halfway through the request.
      const calendar = calendarFromProfile(data, (asked + Date.now()) / 2);
      if (calendar) {
        known = { calendar, at: Date.now() };
        listeners.forEach((l) => l());
      }
      return calendar ?? known?.calendar ?? null;
    })
    .catch(() => known?.calendar ?? null)
    .finally(() => {
      reading = null;
    });
  return reading;
}

/** The clinic's day now, by what is known of its calendar. */
export const clinicToday = (): string => clinicDayAt(known?.calendar ?? null, Date.now());
export const clinicMonth = () => clinicMonthAt(known?.calendar ?? null, Date.now());

/** The clinic's day for a request: the calendar is read first when it is not known yet. */
export async function clinicTodayForRequest(): Promise<string> {
  await learnClinicCalendar();
  return clinicToday();
}

/** Forgets the calendar (a sign-in to another clinic; tests). */
export function forgetClinicCalendar(): void {
  known = null;
  reading = null;
}

const MINUTE = 60_000;

/**
 * The clinic's day for a page: India's day on this computer's clock until the calendar is read,
 * then the clinic's; it turns at the clinic's midnight while the page stays open.
 */
export function useClinicToday(): { today: string; known: boolean } {
  const [state, setState] = useState(() => ({ today: clinicToday(), known: known !== null }));
  useEffect(() => {
    const update = () => setState((s) => {
      const next = { today: clinicToday(), known: known !== null };
      return next.today === s.today && next.known === s.known ? s : next;
    });
    listeners.add(update);
    void learnClinicCalendar().then(update);
    const timer = window.setInterval(update, MINUTE);
    return () => {
      listeners.delete(update);
      window.clearInterval(timer);
    };
  }, []);
  return state;
}
