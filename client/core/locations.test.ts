import { districtsOf, forgetLocations, talukasOf, withPlace } from './locations';

function stubFetch(answer: (path: string) => Response) {
  const calls: Array<{ path: string; init?: RequestInit }> = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const path = decodeURIComponent(String(input).replace(/^.*?\/api/, ''));
      calls.push({ path, init });
      return answer(path);
    }),
  );
  return calls;
}

beforeEach(() => forgetLocations());
afterEach(() => vi.unstubAllGlobals());

describe('location lists', () => {
  it('asks once per state and per district for the page load, without credentials', async () => {
    const calls = stubFetch((path) =>
      path.endsWith('/districts') ? Response.json({ districts: ['Nagpur', 'Pune'] }) : Response.json({ talukas: ['Haveli', 'Maval'] }),
    );
    const [first, second] = await Promise.all([districtsOf('Maharashtra'), districtsOf('Maharashtra')]);
    expect(first).toEqual(['Nagpur', 'Pune']);
    expect(await districtsOf('Maharashtra')).toBe(second);
    await talukasOf('Maharashtra', 'Pune');
    await talukasOf('Maharashtra', 'Pune');
    await talukasOf('Maharashtra', 'Nagpur');
    expect(calls.map((c) => c.path)).toEqual([
      '/locations/Maharashtra/districts',
      '/locations/Maharashtra/Pune/talukas',
      '/locations/Maharashtra/Nagpur/talukas',
    ]);
    for (const { init } of calls) {
      expect(init?.credentials).toBe('omit');
      expect(new Headers(init?.headers).has('authorization')).toBe(false);
    }
  });

  it.each([
    ['a refusal', () => Response.json({ error: 'Unknown state' }, { status: 404 })],
    ['a failed connection', () => Promise.reject(new TypeError('Failed to fetch')) as unknown as Response],
  ])('answers an empty list after %s and caches nothing', async (_case, fail) => {
    let failing = true;
    const calls = stubFetch((path) => (failing ? fail() : Response.json({ districts: [`${path.split('/')[2]} district`] })));
    expect(await districtsOf('Goa')).toEqual([]);
    failing = false;
    expect(await districtsOf('Goa')).toEqual(['Goa district']);
    expect(calls).toHaveLength(2);
  });

  it.each([
    ['a district becomes the city', { state: 'Kerala', district: 'Ernakulam', taluka: '' }, 'Ernakulam'],
    ['a typed district too', { state: 'Bihar', district: 'Patna', taluka: 'Danapur' }, 'Patna'],
    ['without a district the city stays', { state: 'Assam', district: '', taluka: '' }, 'Guwahati'],
  ])('%s', (_case, place, city) => {
    const form = { name: 'x', city: 'Guwahati', state: 'Assam', district: 'Kamrup', taluka: '' };
    expect(withPlace(form, place)).toEqual({ ...form, ...place, city });
  });
});
