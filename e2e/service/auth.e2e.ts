// The sign-in endpoints over real HTTP against the service binary.
import { test, expect } from '@playwright/test';
import { demo, demoPassword, refreshCookie, startService, type ServiceInstance } from '../support/service';

let service: ServiceInstance;
test.beforeAll(async () => {
  service = await startService({ refreshGrace: 2 });
});
test.afterAll(async () => {
  await service.dispose();
});

test('health answers ok', async () => {
  const res = await service.call('GET', '/health');
  expect(res.status).toBe(200);
  expect(res.body).toEqual({ status: 'ok' });
});

test('sign-in by e-mail or mobile answers token and user; failures answer an error', async () => {
  const { token, user, cookie } = await service.login(demo.doctor);
  expect(user).toMatchObject({ email: demo.doctor, role: 'doctor', mustChangePassword: false, pharmaSponsored: false });
  expect(user.clinicId).toBeTruthy();
  expect(user.orgId).toBeTruthy();
  expect(cookie).toBeTruthy();
  const exp = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString()).exp;
  expect(exp - Date.now() / 1000).toBeGreaterThan(140);
  expect(exp - Date.now() / 1000).toBeLessThanOrEqual(150);

  expect((await service.login('98765 00004')).user.role).toBe('staff');

  const cases: [unknown, number][] = [
    [{ identifier: demo.doctor, password: 'wrong-password' }, 401],
    [{ identifier: 'nobody@demo.halvora.in', password: demoPassword }, 401],
    [{ identifier: demo.doctor }, 400],
    [{ identifier: 42, password: demoPassword }, 400],
    ['{"identifier":', 400],
    ['[1]', 400],
  ];
  for (const [body, status] of cases) {
    const res = await service.call('POST', '/auth/login', { body });
    expect(res.status, JSON.stringify(body)).toBe(status);
    expect(typeof res.body.error, JSON.stringify(body)).toBe('string');
  }
});

test('a superadmin gets requiresOtp and signs in with the mailed code', async () => {
  const first = await service.call('POST', '/auth/login', { body: { identifier: demo.superadmin, password: demoPassword } });
  expect(first.status).toBe(200);
  expect(first.body).toMatchObject({ requiresOtp: true, email: demo.superadmin });
  expect(first.body.token).toBeUndefined();
  const mail = await service.waitForMail(demo.superadmin);
  expect(mail.code).toMatch(/^\d{6}$/);
  expect(service.log).not.toContain(mail.code);

  const wrong = await service.call('POST', '/auth/verify-superadmin-otp', {
    body: { email: demo.superadmin, otp: mail.code === '000000' ? '111111' : '000000' },
  });
  expect(wrong.status).toBe(400);
  expect(wrong.body.error).toBeTruthy();

  const resend = await service.call('POST', '/auth/resend-superadmin-otp', { body: { email: demo.superadmin } });
  expect(resend.status).toBe(200);
  const second = await service.waitForMail(demo.superadmin, mail.file);
  const ok = await service.call('POST', '/auth/verify-superadmin-otp', { body: { email: demo.superadmin, otp: second.code } });
  expect(ok.status).toBe(200);
  expect(ok.body.user.role).toBe('superadmin');
  expect(ok.body.token).toBeTruthy();
});

test('refresh rotates the cookie; simultaneous renewals both succeed; reuse after the grace fails', async () => {
  const { cookie } = await service.login(demo.admin);
  const [a, b] = await Promise.all([
    service.call('POST', '/auth/refresh', { body: {}, cookie }),
    service.call('POST', '/auth/refresh', { body: {}, cookie }),
  ]);
  expect(a.status).toBe(200);
  expect(b.status).toBe(200);
  expect(a.body.user.email).toBe(demo.admin);
  const rotated = refreshCookie(a.headers);
  expect(rotated).toBeTruthy();
  expect(rotated).not.toBe(cookie);

  await new Promise((r) => setTimeout(r, 3000)); // past the 2 s grace of this instance
  const reused = await service.call('POST', '/auth/refresh', { body: {}, cookie });
  expect(reused.status).toBe(401);
  // The reuse revoked the whole chain, including the cookie it had been replaced by.
  expect((await service.call('POST', '/auth/refresh', { body: {}, cookie: rotated })).status).toBe(401);
});

test('refresh answers ROLE_CHANGED and USER_DEACTIVATED', async () => {
  const staff = await service.login(demo.doctor2);
  await service.call('PATCH', `/test/users/${staff.user.id}`, { body: { role: 'admin' } });
  const changed = await service.call('POST', '/auth/refresh', { body: {}, cookie: staff.cookie });
  expect(changed.status).toBe(401);
  expect(changed.body.code).toBe('ROLE_CHANGED');

  const again = await service.login(demo.doctor2);
  await service.call('PATCH', `/test/users/${again.user.id}`, { body: { isActive: false } });
  const gone = await service.call('POST', '/auth/refresh', { body: {}, cookie: again.cookie });
  expect(gone.body.code).toBe('USER_DEACTIVATED');
  expect((await service.call('GET', '/auth/me', { token: again.token })).status).toBe(401);
  await service.call('PATCH', `/test/users/${again.user.id}`, { body: { isActive: true, role: 'doctor' } });
});

test('logout revokes the refresh cookie', async () => {
  const { cookie } = await service.login(demo.marketing);
  expect((await service.call('POST', '/auth/logout', { body: {}, cookie })).status).toBe(200);
  expect((await service.call('POST', '/auth/refresh', { body: {}, cookie })).status).toBe(401);
  expect((await service.call('POST', '/auth/refresh', { body: {} })).status).toBe(401);
});

test('forgot password, verify the code, reset with the token; change password checks the current one', async () => {
  const unknown = await service.call('POST', '/auth/forgot-password', { body: { email: 'nobody@demo.halvora.in' } });
  expect(unknown.status).toBe(200);
  expect(service.latestMail('nobody@demo.halvora.in')).toBeUndefined();

  expect((await service.call('POST', '/auth/forgot-password', { body: { email: demo.support } })).status).toBe(200);
  const mail = await service.waitForMail(demo.support);
  const verified = await service.call('POST', '/auth/verify-otp', { body: { email: demo.support, otp: mail.code } });
  expect(verified.status).toBe(200);
  const { resetToken } = verified.body;
  expect(resetToken).toBeTruthy();
  const reset = await service.call('POST', '/auth/reset-with-token', { body: { resetToken, newPassword: 'Support@2026' } });
  expect(reset.status).toBe(200);
  expect((await service.call('POST', '/auth/reset-with-token', { body: { resetToken, newPassword: 'Again@2026' } })).status).toBe(400);
  expect((await service.call('POST', '/auth/login', { body: { identifier: demo.support, password: demoPassword } })).status).toBe(401);

  const { token } = await service.login(demo.support, 'Support@2026');
  const wrong = await service.call('POST', '/auth/change-password', {
    token,
    body: { currentPassword: 'not-it-at-all', newPassword: 'Support@2027' },
  });
  expect(wrong.status).toBe(400);
  expect(wrong.body.error).toBe('Current password is incorrect');
  const changed = await service.call('POST', '/auth/change-password', {
    token,
    body: { currentPassword: 'Support@2026', newPassword: 'Support@2027' },
  });
  expect(changed.status).toBe(200);
  await service.login(demo.support, 'Support@2027');
});

test('CORS echoes the desktop origin and configured ones, never others', async () => {
  for (const [origin, allowed] of [
    ['halvora://localhost', true],
    [service.baseUrl, true],
    ['http://evil.example', false],
  ] as const) {
    const res = await service.call('GET', '/health', { headers: { origin } });
    expect(res.headers.get('access-control-allow-origin'), origin).toBe(allowed ? origin : null);
    const pre = await fetch(`${service.apiUrl}/auth/login`, {
      method: 'OPTIONS',
      headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'content-type,authorization' },
    });
    expect(pre.status, origin).toBe(allowed ? 204 : 403);
    if (allowed) {
      expect(pre.headers.get('access-control-allow-credentials')).toBe('true');
      expect(pre.headers.get('access-control-allow-headers')).toBe('content-type,authorization');
    }
  }
});

test('malformed and oversized bodies get clear errors and the service stays up', async () => {
  const big = JSON.stringify({ identifier: 'x'.repeat(2 * 1024 * 1024), password: 'y' });
  const res = await fetch(`${service.apiUrl}/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: big });
  expect(res.status).toBe(413);
  expect((await res.json()).error).toBeTruthy();
  const wrongType = await service.call('POST', '/auth/forgot-password', { body: { email: ['a'] } });
  expect(wrongType.status).toBe(400);
  expect(wrongType.body.error).toBe('email must be a string');
  expect((await service.call('GET', '/nothing-here')).status).toBe(404);
  expect((await service.call('DELETE', '/auth/login')).status).toBe(405);
  expect((await service.call('GET', '/health')).status).toBe(200);
});
