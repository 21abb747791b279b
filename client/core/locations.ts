import { jsonOrText } from './apiClient';
import { apiBaseUrl } from './config';

/**
 * The place lists of the service's location look-ups. They are public and asked for without
 * the session: a plain GET to the service, no credentials, no token renewal. Districts and
 * talukas are kept for the life of the page load, shared by every location picker; a failed
 * look-up caches nothing, so the next choice asks again.
 */

export interface StateList {
  states: string[];
  /** States whose districts and talukas the service can list. */
  statesWithData: string[];
}

const districtCache = new Map<string, Promise<string[]>>();
const talukaCache = new Map<string, Promise<string[]>>();

async function plainGet(path: string): Promise<Record<string, unknown>> {
  const res = await fetch(`${apiBaseUrl}${path}`, { credentials: 'omit' });
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  const body = jsonOrText(await res.text());
  return body && typeof body === 'object' ? (body as Record<string, unknown>) : {};
}

function names(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

export async function fetchStates(): Promise<StateList> {
  const body = await plainGet('/locations/states');
  return { states: names(body.states), statesWithData: names(body.statesWithData) };
}

/** Asks once per key; an answer in flight is shared, a failure leaves the key free. */
function cached(cache: Map<string, Promise<string[]>>, key: string, load: () => Promise<string[]>): Promise<string[]> {
  const known = cache.get(key);
  if (known) return known;
  const pending = load().catch(() => {
    cache.delete(key);
    return [] as string[];
  });
  cache.set(key, pending);
  return pending;
}

export function districtsOf(state: string): Promise<string[]> {
  return cached(districtCache, state, async () => names((await plainGet(`/locations/${encodeURIComponent(state)}/districts`)).districts));
}

export function talukasOf(state: string, district: string): Promise<string[]> {
  return cached(talukaCache, `${state}::${district}`, async () =>
    names((await plainGet(`/locations/${encodeURIComponent(state)}/${encodeURIComponent(district)}/talukas`)).talukas),
  );
}

/** Forgets the lists (tests start each case from an empty page load). */
export function forgetLocations(): void {
  districtCache.clear();
  talukaCache.clear();
}

export interface PlaceChoice {
  state: string;
  district: string;
  taluka: string;
}

/** A form's place after a change of the picker: the district, when there is one, is also the city. */
export function withPlace<T extends PlaceChoice & { city: string }>(form: T, place: PlaceChoice): T {
  return { ...form, ...place, city: place.district || form.city };
}
