// The doctor's dashboard and the front desk in two browser contexts against the real service:
// registrations reach the doctor live, calls and registration changes reach the front desk.
import type { Browser, BrowserContext, Page } from '@playwright/test';
import { test, expect, watchPage } from '../fixtures';
import { demo, demoPassword, sharedService } from '../support/service';

const service = sharedService();
const run = Date.now().toString(36).slice(-5);
let phoneSeq = 0;
/** A mobile number no earlier run has used. */
const newPhone = () => `9${++phoneSeq}${String(Date.now()).slice(-8)}`;

async function signIn(page: Page, identifier: string, home: string) {
  await page.goto('/login');
  await page.getByLabel('Email or Mobile Number').fill(identifier);
  await page.getByLabel('Password', { exact: true }).fill(demoPassword);
  await page.getByRole('button', { name: 'Sign In' }).click();
  await page.waitForURL(`**${home}`);
}

/** A second person at another computer, with the same watch on console and policy errors. */
async function frontDesk(browser: Browser): Promise<{ context: BrowserContext; page: Page; problems: string[] }> {
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, 'front desk ');
  await signIn(page, demo.staff, '/staff/dashboard');
  return { context, page, problems };
}

/**
 * Records the hub events the front desk's clinic group receives, over a connection of its own
 * (the published SignalR JSON protocol on a WebSocket), as a front-desk client would hear them.
 */
async function listenToHub(page: Page) {
  await page.evaluate(async () => {
    const w = window as unknown as { hubEvents: Array<{ target: string; args: unknown[] }> };
    w.hubEvents = [];
    const token = localStorage.getItem('token') ?? '';
    const n = await (await fetch('/api/signalr/negotiate', { headers: { Authorization: `Bearer ${token}` } })).json();
    const hubUrl = new URL(n.url);
    const neg = await (
      await fetch(`${hubUrl.pathname}/negotiate?negotiateVersion=1`, { method: 'POST', headers: { Authorization: `Bearer ${n.accessToken}` } })
    ).json();
    const ws = new WebSocket(
      `ws://${location.host}${hubUrl.pathname}?id=${encodeURIComponent(neg.connectionToken)}&access_token=${encodeURIComponent(n.accessToken)}`,
    );
    await new Promise<void>((resolve, reject) => {
      ws.onerror = () => reject(new Error('hub connection failed'));
      ws.onopen = () => ws.send(JSON.stringify({ protocol: 'json', version: 1 }) + '\x1e');
      ws.onmessage = (e) => {
        for (const record of String(e.data).split('\x1e')) {
          if (!record) continue;
          const m = JSON.parse(record);
          if (m.type === 1) w.hubEvents.push({ target: m.target, args: m.arguments });
          else if (Object.keys(m).length === 0) resolve();
        }
      };
    });
  });
  return {
    async of(target: string) {
      return page.evaluate(
        (t) => (window as unknown as { hubEvents: Array<{ target: string; args: unknown[] }> }).hubEvents.filter((e) => e.target === t).map((e) => e.args[0]),
        target,
      );
    },
  };
}

/** Registers a patient at the front desk for Dr. Iyer and answers the token. */
async function register(token: string, doctorId: string, name: string, phone: string, symptoms: string, age = 34) {
  const patient = await service.call('POST', '/patients', { token, body: { name, age, gender: 'FEMALE', phone, symptoms } });
  expect(patient.status, JSON.stringify(patient.body)).toBeLessThan(300);
  const entry = await service.call('POST', '/queue/add', { token, body: { patientId: patient.body.id, symptoms, doctorId } });
  expect(entry.status, JSON.stringify(entry.body)).toBeLessThan(300);
  return entry.body.tokenNumber as number;
}

test.describe.configure({ mode: 'serial' });

test('front desk registrations, calls, not-here and registration switch travel between the two desks', async ({ page, browser }) => {
  test.setTimeout(90_000);
  const desk = await frontDesk(browser);
  const hub = await listenToHub(desk.page);
  const staff = await service.login(demo.staff);
  const doctor = await service.login(demo.doctor2);

  await signIn(page, demo.doctor2, '/doctor/dashboard');
  await expect(page.getByRole('heading', { name: 'Doctor Dashboard' })).toBeVisible();
  // Whatever earlier tests left in Dr. Iyer's queue is called through first, so this run's
  // patients are the next ones.
  const first = `Asha ${run}`;
  const second = `Ravi ${run}`;
  const t1 = await register(staff.token, doctor.user.id, first, newPhone(), 'Fever, headache');
  const t2 = await register(staff.token, doctor.user.id, second, newPhone(), 'Cough');

  // Both appear without a reload.
  const waiting = page.getByRole('region', { name: /^Waiting Patients/ });
  await expect(waiting.getByText(first)).toBeVisible({ timeout: 5_000 });
  await expect(waiting.getByText(second)).toBeVisible();

  // Call until the first of ours is current; the front desk hears each call with its fields.
  await callUntilCurrent(page, t1);
  await expect(page.getByRole('region', { name: /^Current Patient/ }).getByText(first)).toBeVisible();

  await expect.poll(async () => (await hub.of('patientCalled')).some((e) => (e as { patientName: string }).patientName === first)).toBe(true);
  const called = (await hub.of('patientCalled')).find((e) => (e as { patientName: string }).patientName === first) as Record<string, unknown>;
  expect(called).toMatchObject({
    tokenNumber: t1,
    patientName: first,
    nextTokenNumber: t2,
    nextPatientName: second,
    doctorId: doctor.user.id,
    doctorName: 'Dr. Priya Iyer',
  });
  for (const field of ['patientId', 'language', 'voiceGender', 'announcementTemplate', 'nextPatientTemplate']) expect(called).toHaveProperty(field);
  expect((await hub.of('queueUpdated')).length).toBeGreaterThan(0);

  // Not here: back to waiting with the missed count.
  await page.getByRole('button', { name: 'Not Here' }).click();
  const missedRow = waiting.getByRole('listitem').filter({ hasText: first });
  await expect(missedRow.getByText('Missed', { exact: true })).toBeVisible();
  await expect(page.getByRole('heading', { name: /^Current Patient/ })).toHaveCount(0);

  // Closing registration reaches the front desk as an event.
  await page.getByRole('button', { name: 'Open for Patients' }).click();
  await expect(page.getByRole('button', { name: 'Registration Closed' })).toBeVisible();
  await expect(page.getByText("Registration closed — patients will see you're unavailable")).toBeVisible();
  await expect
    .poll(async () => (await hub.of('registrationStatusChanged')).at(-1))
    .toEqual({ doctorId: doctor.user.id, doctorName: 'Dr. Priya Iyer', closed: true });
  await page.getByRole('button', { name: 'Registration Closed' }).click();
  await expect(page.getByRole('button', { name: 'Open for Patients' })).toBeVisible();

  await desk.context.close();
  expect(desk.problems).toEqual([]);
});

/** Calls patients until the one with `token` is current. */
async function callUntilCurrent(page: Page, token: number) {
  const callNext = page.getByRole('button', { name: 'Call Next Patient' });
  for (let i = 0; i < 50; i++) {
    if (await page.getByRole('heading', { name: `Current Patient — Token #${token}` }).isVisible()) return;
    await expect(callNext).toBeEnabled();
    await callNext.click();
    await expect(page.getByRole('button', { name: 'Calling...' })).toHaveCount(0);
    await page.waitForTimeout(200);
  }
  await expect(page.getByRole('heading', { name: `Current Patient — Token #${token}` })).toBeVisible();
}

test("a completed patient's last prescription opens as a PDF; the dashboard at 1280 and 700 px", async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  const staff = await service.login(demo.staff);
  const doctor = await service.login(demo.doctor2);
  // Arjun Deshpande is a demo patient with a past consultation by Dr. Iyer.
  const arjun = await register(staff.token, doctor.user.id, 'Arjun Deshpande', '9822000002', 'Sore throat again', 41);
  const filler = await register(staff.token, doctor.user.id, `Neha ${run}`, newPhone(), 'Back pain');
  await register(staff.token, doctor.user.id, `Imran ${run}`, newPhone(), 'Follow-up visit');

  await page.setViewportSize({ width: 1280, height: 900 });
  await signIn(page, demo.doctor2, '/doctor/dashboard');
  await callUntilCurrent(page, arjun);
  await callUntilCurrent(page, filler);

  await page.getByRole('button', { name: /^Completed Patients/ }).click();
  const row = page.getByRole('region', { name: /^Completed Patients/ }).getByRole('listitem').filter({ hasText: 'Arjun Deshpande' }).first();
  const popup = page.waitForEvent('popup');
  const pdfAnswer = page.waitForResponse((r) => /\/api\/consultations\/[^/]+\/pdf$/.test(r.url()));
  await row.getByRole('button', { name: 'Prescription' }).click();
  const answer = await pdfAnswer;
  expect(answer.headers()['content-type']).toBe('application/pdf');
  expect(answer.status()).toBe(200);
  // The same document, read again with the doctor's token: its bytes are a PDF's.
  const again = await fetch(answer.url(), { headers: { Authorization: `Bearer ${doctor.token}` } });
  expect(Buffer.from(await again.arrayBuffer()).subarray(0, 5).toString('latin1')).toBe('%PDF-');
  // The document opens in a window of its own.
  const win = await popup;
  await expect.poll(() => win.url()).toMatch(/^blob:/);
  await win.close();

  await page.mouse.move(0, 0);
  await page.screenshot({ path: testInfo.outputPath('dashboard-1280.png'), fullPage: true });
  await page.setViewportSize({ width: 700, height: 1000 });
  await expect(page.getByRole('button', { name: 'Open menu' })).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath('dashboard-700.png'), fullPage: true });
});
