// The waiting-room kiosk follows the clinic's queue and speaks each call: two doctors calling a
// moment apart are both heard, each once and in order, though the first call is still being
// spoken when the second arrives and the queue changes report both calls again.
import type { Browser } from '@playwright/test';
import { test, expect, watchPage, ownService, shots } from '../fixtures';
import { demo, demoPassword } from '../support/service';
import { recordSpeech, spokenOn } from '../support/speech';

const service = ownService();

/** A doctor at their own computer, signed in through the sign-in page (so the session renews). */
async function openDoctor(browser: Browser, email: string) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, `${email} `);
  await page.goto(`${service().baseUrl}/login`);
  await page.getByLabel('Email or Mobile Number').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(demoPassword);
  await page.getByRole('button', { name: 'Sign In' }).click();
  await page.waitForURL('**/doctor/dashboard');
  return { context, page, problems };
}

async function register(token: string, doctorId: string, name: string, phone: string) {
  const patient = await service().call('POST', '/patients', { token, body: { name, age: 52, gender: 'FEMALE', phone, symptoms: 'Fever' } });
  expect(patient.status, JSON.stringify(patient.body)).toBeLessThan(300);
  const entry = await service().call('POST', '/queue/add', { token, body: { patientId: patient.body.id, symptoms: 'Fever', doctorId } });
  expect(entry.status, JSON.stringify(entry.body)).toBeLessThan(300);
  return entry.body.tokenNumber as number;
}

/** The kiosk tablet, activated with the clinic's credentials; each utterance lasts `speakMs`. */
async function openKiosk(browser: Browser, orgId: string, speakMs: number) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await recordSpeech(context, speakMs);
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, 'kiosk ');
  await page.goto(`${service().baseUrl}/kiosk/${orgId}`);
  await page.getByLabel('Email').fill(demo.staff);
  await page.getByLabel('Password', { exact: true }).fill(demoPassword);
  const stream = page.waitForResponse((r) => r.url().includes(`/api/kiosk/${orgId}/events`));
  await page.getByRole('button', { name: 'Sign In' }).click();
  await stream;
  return { context, page, problems, spoken: spokenOn(page) };
}

test('two doctors calling within a second are both spoken at the kiosk, each once, in order', async ({ browser }) => {
  test.setTimeout(90_000);
  const desk = await service().login(demo.staff);
  const mehta = await service().login(demo.doctor);
  const iyer = await service().login(demo.doctor2);
  const admin = await service().login(demo.admin);
  const orgId = desk.user.orgId as string;
  // Calls in Hindi, whose sentences end in "।".
  const hindi = await service().call('PATCH', '/clinic/profile', { token: admin.token, body: { announcementLanguage: 'hi' } });
  expect(hindi.status, JSON.stringify(hindi.body)).toBe(200);
  const early = await register(desk.token, mehta.user.id, 'Shobha Kulkarni', '9700100001');
  const forMehta = await register(desk.token, mehta.user.id, 'Kavita Deshmukh', '9700100002');
  const forIyer = await register(desk.token, iyer.user.id, 'Rahul Bhosale', '9700100003');

  // A call made before the kiosk opened is not spoken when it opens.
  expect((await service().call('POST', '/queue/next', { token: mehta.token })).status).toBe(200);

  const doctors = await Promise.all([
    openDoctor(browser, demo.doctor),
    openDoctor(browser, demo.doctor2),
  ]);
  for (const d of doctors) await expect(d.page.getByRole('button', { name: 'Call Next Patient' })).toBeEnabled();

  // Each announcement takes 3 s, so the second call arrives while the first is spoken.
  const kiosk = await openKiosk(browser, orgId, 3_000);
  await kiosk.page.getByRole('button', { name: 'Queue' }).click();
  await expect(kiosk.page.getByText(`${early}`).first()).toBeVisible();
  await kiosk.page.mouse.click(5, 5);
  await kiosk.page.waitForTimeout(1_000);
  expect(await kiosk.spoken()).toEqual([]);

  await doctors[0].page.getByRole('button', { name: 'Call Next Patient' }).click();
  await kiosk.page.waitForTimeout(400);
  await doctors[1].page.getByRole('button', { name: 'Call Next Patient' }).click();

  await expect.poll(kiosk.spoken, { timeout: 15_000 }).toHaveLength(2);
  expect(await kiosk.spoken()).toEqual([
    `टोकन नंबर ${forMehta}, Kavita Deshmukh, कृपया आप अंदर आ जाइए।`,
    `टोकन नंबर ${forIyer}, Rahul Bhosale, कृपया आप अंदर आ जाइए।`,
  ]);
  await kiosk.page.screenshot({ path: `${shots}/kiosk-live-queue.png` });

  // The next queue poll reports both calls again: nothing more is spoken.
  await kiosk.page.waitForTimeout(16_000);
  expect(await kiosk.spoken()).toHaveLength(2);

  expect(kiosk.problems).toEqual([]);
  for (const d of doctors) expect(d.problems).toEqual([]);
  await Promise.all([kiosk.context.close(), ...doctors.map((d) => d.context.close())]);
});
