import { describe, expect, it, vi } from 'vitest';
import { KioskClient } from './kioskClient';

function answering(status: number, body: unknown) {
  const calls: { url: string; init: RequestInit }[] = [];
  const fetchImpl = vi.fn(async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    return new Response(JSON.stringify(body), { status });
  }) as unknown as typeof fetch;
  return { calls, fetchImpl };
}

describe('KioskClient', () => {
  it('carries the token, and on a phone says so in every call', async () => {
    const tablet = answering(200, []);
    await new KioskClient({ token: 'k1', qr: false, fetchImpl: tablet.fetchImpl }).get('/kiosk/o1/lookup', { phone: '98765 43210' });
    expect(tablet.calls[0].url).toMatch(/\/api\/kiosk\/o1\/lookup\?phone=98765\+43210$/);
    expect((tablet.calls[0].init.headers as Record<string, string>).Authorization).toBe('Bearer k1');

    const phone = answering(200, {});
    await new KioskClient({ token: null, qr: true, fetchImpl: phone.fetchImpl }).post('/kiosk/o1/register', { name: 'A' });
    expect(new URL(phone.calls[0].url).searchParams.get('ref')).toBe('qr');
    expect((phone.calls[0].init.headers as Record<string, string>).Authorization).toBeUndefined();
    expect(phone.calls[0].init.body).toBe('{"name":"A"}');
  });

  it.each([
    ['401 signs a kiosk out', false, 401, { error: 'Invalid or expired kiosk token' }, true],
    ['403 for another organisation signs it out', false, 403, { error: 'Kiosk not authorized for this organization' }, true],
    ['another 403 does not', false, 403, { error: 'Only clinic accounts can activate a kiosk' }, false],
    ['a 500 does not', false, 500, { error: 'boom' }, false],
    ['a phone has nothing to sign out of', true, 401, {}, false],
  ])('%s', async (_, qr, status, body, signedOut) => {
    const { fetchImpl } = answering(status, body);
    const onSignedOut = vi.fn();
    await expect(new KioskClient({ token: 'k1', qr, onSignedOut, fetchImpl }).get('/kiosk/o1/queue')).rejects.toMatchObject({ status });
    expect(onSignedOut).toHaveBeenCalledTimes(signedOut ? 1 : 0);
  });
});
