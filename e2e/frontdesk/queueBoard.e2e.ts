// The doctor calls the next patient while a front-desk board is open: the waiting room hears the
// call once, though both the event and the next poll report it; a muted desk stays silent. The
// service holds no speech key, so the calls go to the system speech, recorded by a stand-in.
import { mkdirSync } from 'node:fs';
import type { Browser, Page } from '@playwright/test';
import { test, expect, watchPage } from '../fixtures';
import { storeSignIn } from '../support/signedIn';
import { demo, startService, type ServiceInstance } from '../support/service';
import { recordSpeech, spokenOn } from '../support/speech';

let service: ServiceInstance;
const shots = 'test-results/screenshots';

test.beforeAll(async () => {
  service = await startService();
  mkdirSync(shots, { recursive: true });
});
test.afterAll(async () => {
  await service?.dispose();
});

async function deskPage(browser: Browser, muted = false) {
  const { token, user } = await service.login(demo.staff);
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await storeSignIn(context, token, user, muted ? { announcement_muted: 'true' } : {});
  await recordSpeech(context);
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems);
  return { context, page, problems, spoken: spokenOn(page) };
}

/** Runs `load` and waits until the page's hub connection has answered its handshake. */
async function withHub(page: Page, load: () => Promise<unknown>) {
  const handshake = page.waitForEvent('websocket').then((ws) => ws.waitForEvent('framereceived'));
  await load();
  await handshake;
}

async function callNext(doctorToken: string) {
  expect((await service.call('POST', '/queue/next', { token: doctorToken })).status).toBe(200);
}

async function queuePatient(deskToken: string, name: string, phone: string) {
  const created = await service.call('POST', '/patients', { token: deskToken, body: { name, age: 30, gender: 'FEMALE', phone, symptoms: 'Cough' } });
  expect(created.status).toBeLessThan(300);
  const doctors = await service.call('GET', '/queue/doctors', { token: deskToken });
  const doctor = (doctors.body as { id: string; name: string }[]).find((d) => /Mehta/.test(d.name))!;
  const added = await service.call('POST', '/queue/add', {
    token: deskToken,
    body: { patientId: created.body.id, symptoms: 'Cough', doctorId: doctor.id, doctorName: doctor.name },
  });
  expect(added.status).toBeLessThan(300);
}

test('a call is spoken once on the staff dashboard; the opening queue is silent', async ({ browser }) => {
  test.setTimeout(60_000); // two full poll rounds
  const desk = await service.login(demo.staff);
  const doctor = await service.login(demo.doctor);
  await queuePatient(desk.token, 'Asha Patil', '9811111111');
  await queuePatient(desk.token, 'Vikram Shah', '9822222222');
  await service.call('POST', '/queue/next', { token: doctor.token });

  const { page, spoken, problems, context } = await deskPage(browser);
  await page.goto(`${service.baseUrl}/staff/dashboard`);
  await expect(page.getByText('Consulting now')).toBeVisible();
  await expect(page.getByText('Vikram Shah')).toBeVisible();
  await page.screenshot({ path: `${shots}/staff-dashboard-1280.png`, fullPage: true });
  await page.mouse.click(5, 5);
  await page.waitForTimeout(11_000);
  expect(await spoken()).toEqual([]);

  await service.call('POST', '/queue/next', { token: doctor.token });
  await expect(page.getByText('#2 Vikram Shah')).toBeVisible();
  await page.waitForTimeout(11_000);
  const said = await spoken();
  expect(said).toHaveLength(1);
  expect(said[0]).toContain('2');
  expect(problems).toEqual([]);
  await context.close();
});

test('a muted desk speaks no call, also after a reload, and speaks again once unmuted', async ({ browser }) => {
  const desk = await service.login(demo.staff);
  const doctor = await service.login(demo.doctor);
  await queuePatient(desk.token, 'Meera Joshi', '9833333333');
  await queuePatient(desk.token, 'Rohan Kulkarni', '9844444444');

  const { page, spoken, problems, context } = await deskPage(browser);
  await page.goto(`${service.baseUrl}/staff/dashboard`);
  await expect(page.getByText('Rohan Kulkarni')).toBeVisible();
  await page.screenshot({ path: `${shots}/staff-dashboard-patients.png`, fullPage: true });
  await page.getByRole('button', { name: 'Announcements On' }).click();
  await expect(page.getByText('Voice announcements muted on this device')).toBeVisible();

  await withHub(page, () => page.reload());
  const muted = page.getByRole('button', { name: 'Announcements Muted' });
  await expect(muted).toBeVisible();
  // The opening load has answered, so it cannot overwrite the call's news.
  await expect(page.getByText('Rohan Kulkarni')).toBeVisible();
  await page.mouse.click(5, 5);
  await callNext(doctor.token);
  await expect(page.getByText(/#\d+ Meera Joshi/)).toBeVisible();
  // The event that reports the call speaks at once when it speaks at all.
  await page.waitForTimeout(2_000);
  expect(await spoken()).toEqual([]);

  await muted.click();
  await expect(page.getByText('Voice announcements enabled')).toBeVisible();
  await callNext(doctor.token);
  await expect.poll(spoken).toHaveLength(1);
  expect((await spoken())[0]).toContain('Rohan Kulkarni');
  expect(problems).toEqual([]);
  await context.close();
});

test('the assistant board speaks a call once, its opening queue not, whatever the mute switch says', async ({ browser }) => {
  const desk = await service.login(demo.staff);
  const doctor = await service.login(demo.doctor);
  await queuePatient(desk.token, 'Kavya Rao', '9855555555');
  await queuePatient(desk.token, 'Arjun Desai', '9866666666');
  await queuePatient(desk.token, 'Neha Pawar', '9877777777');

  const { page, spoken, problems, context } = await deskPage(browser, true);
  await withHub(page, () => page.goto(`${service.baseUrl}/assistant/dashboard`));
  const current = page.getByRole('region', { name: 'Current Patient' });
  await expect(page.getByText('Kavya Rao').first()).toBeVisible();
  await page.screenshot({ path: `${shots}/assistant-dashboard.png`, fullPage: true });
  await page.mouse.click(5, 5);
  await page.waitForTimeout(2_000);
  expect(await spoken()).toEqual([]);

  await callNext(doctor.token);
  await expect(current.getByText('Kavya Rao')).toBeVisible();
  await expect.poll(spoken).toHaveLength(1);
  const said = (await spoken())[0];
  expect(said).toContain('Kavya Rao');
  expect(said).toContain('Arjun Desai');
  // The next poll reports the same call again.
  await page.waitForTimeout(11_000);
  expect(await spoken()).toHaveLength(1);
  expect(problems).toEqual([]);
  await context.close();
});
