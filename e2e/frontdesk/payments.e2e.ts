// The fee of a visit end to end: the doctor saves a consultation, the front desk hears the tone,
// collects by UPI and sees the takings; then a staff member checks in and the administrator
// sees it in the month's report. The tone is recorded by a stand-in audio context.
import type { Browser, BrowserContext, Page } from '@playwright/test';
import { test, expect, watchPage, ownService, shots } from '../fixtures';
import { storeSignIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

interface Tone {
  type: string;
  frequency: number;
  gains: number[];
  seconds: number;
}

/** Replaces the page's AudioContext by one that records each tone instead of playing it. */
async function recordTones(context: BrowserContext) {
  await context.addInitScript(() => {
    const tones: Tone[] = [];
    (window as unknown as { tones: Tone[] }).tones = tones;
    class Param {
      value = 0;
      constructor(private readonly seen: number[] = []) {}
      setValueAtTime(v: number) {
        this.seen.push(v);
      }
      exponentialRampToValueAtTime(v: number) {
        this.seen.push(v);
      }
    }
    class StandInContext {
      state = 'suspended';
      currentTime = 0;
      destination = {};
      private lastGains: number[] = [];
      resume() {
        this.state = 'running';
        return Promise.resolve();
      }
      createGain() {
        this.lastGains = [];
        return { gain: new Param(this.lastGains), connect() {} };
      }
      createOscillator() {
        const gains = () => this.lastGains;
        const oscillator = {
          type: 'sine',
          frequency: new Param(),
          connect() {},
          start() {},
          stop(at: number) {
            tones.push({ type: oscillator.type, frequency: oscillator.frequency.value, gains: gains(), seconds: at });
          },
        };
        return oscillator;
      }
    }
    Object.defineProperty(window, 'AudioContext', { value: StandInContext, configurable: true });
  });
}

async function openAs(browser: Browser, email: string, path: string, width = 1280, hub = false) {
  const { token, user } = await service().login(email);
  // The desk's computer is in India: the page asks for its own local date, which must be the
  // clinic's day.
  const context = await browser.newContext({ viewport: { width, height: 900 }, timezoneId: 'Asia/Kolkata' });
  await storeSignIn(context, token, user);
  await recordTones(context);
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, `${email} `);
  // With `hub`, resolves once the page's hub connection has answered its handshake.
  const handshake = hub ? page.waitForEvent('websocket').then((ws) => ws.waitForEvent('framereceived')) : Promise.resolve(null);
  await page.goto(`${service().baseUrl}${path}`);
  return { context, page, problems, handshake };
}

const tonesOn = (page: Page) => page.evaluate(() => (window as unknown as { tones: Tone[] }).tones);

test('the doctor saves; the desk hears the tone, collects by UPI and sees it in the revenue', async ({ browser }) => {
  test.setTimeout(90_000);
  const deskLogin = await service().login(demo.staff);
  const created = await service().call('POST', '/patients', {
    token: deskLogin.token,
    body: { name: 'Lata Kulkarni', age: 47, gender: 'FEMALE', phone: '9765400011', symptoms: 'Headache' },
  });
  const doctors = (await service().call('GET', '/queue/doctors', { token: deskLogin.token })).body as { id: string; name: string }[];
  const mehta = doctors.find((d) => /Mehta/.test(d.name))!;
  expect((await service().call('POST', '/queue/add', { token: deskLogin.token, body: { patientId: created.body.id, symptoms: 'Headache', doctorId: mehta.id } })).status).toBe(201);

  const desk = await openAs(browser, demo.staff, '/staff/dashboard', 1280, true);
  await expect(desk.page.getByText('All payments collected')).toBeVisible();
  await expect(desk.page.getByText("Today's Revenue")).toBeVisible();
  await desk.handshake;
  await desk.page.mouse.click(5, 5); // the first gesture resumes the audio

  const doctor = await openAs(browser, demo.doctor, '/doctor/dashboard');
  await doctor.page.getByRole('button', { name: 'Call Next Patient' }).click();
  await doctor.page.getByRole('button', { name: 'Start Consultation (AI Assist)' }).click();
  await doctor.page.waitForURL(`**/doctor/consultation/${created.body.id}`);
  await doctor.page.getByLabel('Diagnosis', { exact: true }).fill('Tension headache');
  await doctor.page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  await expect(doctor.page.getByRole('heading', { name: 'Consultation Saved' })).toBeVisible();

  const item = desk.page.getByLabel('Payment for Lata Kulkarni');
  await expect(item).toBeVisible({ timeout: 5_000 });
  await expect(desk.page.getByRole('group', { name: 'Payments Due' })).toContainText('1');
  await expect(desk.page.getByText('Payment due: Lata Kulkarni - Rs.500')).toBeVisible();
  expect(await tonesOn(desk.page)).toEqual([{ type: 'sine', frequency: 660, gains: [0.2, 0.01], seconds: 0.2 }]);
  await desk.page.screenshot({ path: `${shots}/staff-payments-1280.png`, fullPage: true });
  await desk.page.setViewportSize({ width: 800, height: 900 });
  await desk.page.screenshot({ path: `${shots}/staff-payments-800.png`, fullPage: true });
  await desk.page.setViewportSize({ width: 1280, height: 900 });

  await item.getByRole('radio', { name: 'UPI' }).click();
  await item.getByRole('button', { name: /Collect/ }).click();
  await expect(desk.page.getByText('Payment collected: Rs.500 via UPI')).toBeVisible();
  await expect(item).toBeHidden();
  await expect(desk.page.getByText('All payments collected')).toBeVisible();
  await expect(desk.page.getByRole('group', { name: 'Payments Due' })).toContainText('0');
  const revenue = desk.page.getByRole('list', { name: 'Payments today' });
  await expect(revenue.getByText('Lata Kulkarni')).toBeVisible();
  await expect(revenue.getByText('UPI')).toBeVisible();
  await expect(desk.page.getByRole('group', { name: 'UPI' })).toContainText('Rs.500');
  await expect(desk.page.getByLabel('Total collected')).toHaveText('₹500');
  await desk.page.screenshot({ path: `${shots}/staff-revenue-1280.png`, fullPage: true });

  expect(doctor.problems).toEqual([]);
  expect(desk.problems).toEqual([]);
  await doctor.context.close();
  await desk.context.close();
});

test('a staff member checks in and the administrator sees it; leave is decided in place', async ({ browser }) => {
  test.setTimeout(60_000);
  const admin = await service().login(demo.admin);
  const month = (await service().call('GET', '/attendance/report', { token: admin.token })).body as { userName: string; present: number; halfDay: number }[];
  const before = month.find((r) => r.userName === 'Sunita Patil')!;

  const desk = await openAs(browser, demo.staff, '/staff/dashboard');
  await desk.page.getByRole('button', { name: 'Check In' }).click();
  await expect(desk.page.getByText('Checked in successfully')).toBeVisible();
  await expect(desk.page.getByRole('button', { name: 'Check Out' })).toBeVisible();
  await expect(desk.page.getByText(/^In: /)).toBeVisible();

  for (const width of [1280, 800]) {
    const page = (await openAs(browser, demo.admin, '/admin/attendance', width)).page;
    const row = page.getByRole('row', { name: /Sunita Patil/ });
    await expect(row).toBeVisible();
    await expect(row.getByRole('cell').nth(2)).toHaveText(String(before.present + 1));
    await page.screenshot({ path: `${shots}/admin-attendance-${width}.png`, fullPage: true });
    await page.goto(`${service().baseUrl}/admin/leave`);
    await expect(page.getByText('Family function in Satara')).toBeVisible();
    await page.screenshot({ path: `${shots}/admin-leave-${width}.png`, fullPage: true });
    await page.context().close();
  }

  const leave = await openAs(browser, demo.admin, '/admin/leave');
  const card = leave.page.getByLabel('Leave request of Sunita Patil').filter({ hasText: 'Family function in Satara' });
  await card.getByRole('button', { name: 'Approve' }).click();
  await expect(leave.page.getByText('Leave approved')).toBeVisible();
  await expect(card.getByText('Approved')).toBeVisible();
  expect(leave.problems).toEqual([]);
  expect(desk.problems).toEqual([]);
  await leave.context.close();
  await desk.context.close();
});
