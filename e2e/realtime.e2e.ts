// The front end's real-time hub against the real service: what reaches the page's connection.
import type { Page, WebSocket } from '@playwright/test';
import { test, expect } from './fixtures';
import { demo, demoPassword, sharedService, startService } from './support/service';

async function signIn(page: Page, identifier: string, base = '') {
  await page.goto(`${base}/login`);
  await page.getByLabel('Email or Mobile Number').fill(identifier);
  await page.getByLabel('Password', { exact: true }).fill(demoPassword);
  await page.getByRole('button', { name: 'Sign In' }).click();
}

/** Collects the text frames a page's hub socket receives. */
function framesOf(socket: WebSocket): string[] {
  const frames: string[] = [];
  socket.on('framereceived', (f) => typeof f.payload === 'string' && frames.push(f.payload));
  return frames;
}

const isHub = (ws: WebSocket) => ws.url().includes('/api/hub');
// SignalR's JSON protocol ends every message with this character.
const RECORD_SEPARATOR = String.fromCharCode(0x1e);

test('a doctor page hears events of its own clinic and not of another clinic', async ({ page }) => {
  const service = sharedService();
  const other = await service.call('POST', '/test/tenants', {
    body: { name: 'Sahyadri Clinic', email: `other-${Date.now()}@e2e.test`, role: 'doctor' },
  });
  expect(other.status).toBe(201);

  // Frames are collected from the moment the socket opens: the handshake answer may arrive
  // before the dashboard's address is checked, and the next frame (a ping) only 15 s later.
  const collected = page.waitForEvent('websocket', { predicate: isHub }).then(framesOf);
  await signIn(page, demo.doctor);
  await expect(page).toHaveURL('/doctor/dashboard');
  const frames = await collected;
  const clinicId = await page.evaluate(() => JSON.parse(localStorage.getItem('user')!).clinicId as string);
  // The handshake answer arrives before any event can.
  await expect.poll(() => frames.length).toBeGreaterThan(0);

  await service.publish(`clinic:${other.body.clinicId}`, 'queueUpdated', { marker: 'theirs' });
  await service.publish(`clinic:${clinicId}`, 'queueUpdated', { marker: 'mine' });
  await expect.poll(() => frames.some((f) => f.includes('"mine"'))).toBe(true);
  const mine = JSON.parse(frames.find((f) => f.includes('"mine"'))!.replace(RECORD_SEPARATOR, ''));
  expect(mine).toMatchObject({ type: 1, target: 'queueUpdated', arguments: [{ marker: 'mine' }] });
  // Events of one group arrive in order, so "theirs" would have come first.
  expect(frames.some((f) => f.includes('"theirs"'))).toBe(false);
});

test('users without clinic or organisation never negotiate', async ({ page }) => {
  const service = sharedService();
  const negotiations: string[] = [];
  page.on('request', (r) => r.url().includes('/signalr/negotiate') && negotiations.push(r.url()));
  page.on('websocket', (ws) => negotiations.push(ws.url()));

  await signIn(page, demo.rep);
  await expect(page).toHaveURL('/pharma/doctors');

  const before = service.latestMail(demo.superadmin)?.file;
  await page.getByRole('button', { name: 'Logout' }).click();
  await signIn(page, demo.superadmin);
  const mail = await service.waitForMail(demo.superadmin, before);
  await expect(page.getByRole('textbox', { name: 'Digit 1' })).toBeFocused();
  await page.keyboard.type(mail.code!);
  await page.getByRole('button', { name: 'Verify & Sign In' }).click();
  await expect(page).toHaveURL('/superadmin/dashboard');
  await page.waitForTimeout(500);
  expect(negotiations).toEqual([]);
});

test('after the service restarts the connection comes back within the reconnection schedule', async ({ page, pageProblems }) => {
  test.setTimeout(90_000);
  const service = await startService();
  try {
    const first = page.waitForEvent('websocket', { predicate: isHub });
    await signIn(page, demo.staff, service.baseUrl);
    await expect(page).toHaveURL(`${service.baseUrl}/staff/dashboard`);
    await first;
    await expect.poll(async () => (await service.call('GET', '/test/stats')).body.hubConnections).toBe(1);

    // Every socket opened after the restart; attempts made while the service was down fail.
    const frames: string[] = [];
    page.on('websocket', (ws) => isHub(ws) && ws.on('framereceived', (f) => typeof f.payload === 'string' && frames.push(f.payload)));
    const restartedAt = Date.now();
    await service.restart();
    await expect.poll(async () => (await service.call('GET', '/test/stats')).body.hubConnections, { timeout: 45_000 }).toBe(1);
    // 0 + 2 + 10 + 30 s is the whole schedule; the restart itself takes a moment more.
    expect(Date.now() - restartedAt).toBeLessThan(45_000);

    const clinicId = await page.evaluate(() => JSON.parse(localStorage.getItem('user')!).clinicId as string);
    await service.publish(`clinic:${clinicId}`, 'paymentRequested', { marker: 'after-restart' });
    await expect.poll(() => frames.some((f) => f.includes('after-restart'))).toBe(true);
  } finally {
    await service.dispose();
    // While the service was down the browser reported the refused connections; those were the point.
    const outage = /ERR_CONNECTION_REFUSED/;
    pageProblems.splice(0, pageProblems.length, ...pageProblems.filter((p) => !outage.test(p)));
  }
});
