// The clinic's day, its team and its screens as a clinic PC shows them: a desk computer left on
// UTC after 18:30 (already tomorrow in India), a doctor invited a minute ago, typing at speed on
// the template page, and the pages at 1366 × 768.
import { mkdirSync } from 'node:fs';
import type { Browser, Page } from '@playwright/test';
import { test, expect, watchPage, ownService } from '../fixtures';
import { storeSignIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();
const shotDir = process.env.HALVORA_SHOTS ?? 'test-results/screenshots';
mkdirSync(shotDir, { recursive: true });

interface Opened {
  page: Page;
  problems: string[];
  close: () => Promise<void>;
}

// Signing in hashes a password, seconds on a busy machine: each account signs in once, while
// its token is young.
const signedIn = new Map<string, { at: number; login: Awaited<ReturnType<ReturnType<typeof service>['login']>> }>();
async function login(email: string) {
  const known = signedIn.get(email);
  if (known && Date.now() - known.at < 90_000) return known.login;
  const fresh = await service().login(email);
  signedIn.set(email, { at: Date.now(), login: fresh });
  return fresh;
}

async function openAs(browser: Browser, email: string, path: string, options: { width?: number; height?: number; timezoneId?: string; clock?: Date } = {}): Promise<Opened> {
  // A page gets a token of its own: one kept for the service calls may be near its end.
  const { token, user, cookie } = await service().login(email);
  const context = await browser.newContext({ viewport: { width: options.width ?? 1366, height: options.height ?? 768 }, timezoneId: options.timezoneId });
  await storeSignIn(context, token, user);
  // Test tokens are renewed 30 s after sign-in; hashing makes these tests longer than that.
  if (cookie) {
    const [name, value] = cookie.split('=');
    await context.addCookies([{ name, value, url: service().baseUrl }]);
  }
  const page = await context.newPage();
  if (options.clock) await page.clock.install({ time: options.clock });
  const problems: string[] = [];
  await watchPage(page, problems, `${email} `);
  await page.goto(`${service().baseUrl}${path}`);
  return { page, problems, close: () => context.close() };
}

/** Test tokens live 150 s, inside the expiry warning: the strip goes before a screenshot. */
async function dismissExpiryStrip(page: Page) {
  const dismiss = page.getByRole('button', { name: 'Dismiss' });
  if (await dismiss.isVisible()) await dismiss.click();
}

async function doctorId(deskToken: string, name: RegExp): Promise<string> {
  const doctors = (await service().call('GET', '/queue/doctors', { token: deskToken })).body as { id: string; name: string }[];
  return doctors.find((d) => name.test(d.name))!.id;
}

/** A visit seen by Dr. Mehta with `fee` to collect; answers the consultation id. */
async function visitWithFee(name: string, phone: string, fee: number): Promise<string> {
  const desk = await login(demo.staff);
  const doctor = await login(demo.doctor);
  const patient = await service().call('POST', '/patients', { token: desk.token, body: { name, age: 40, gender: 'FEMALE', phone, symptoms: 'Fever' } });
  expect(patient.status).toBe(201);
  const queued = await service().call('POST', '/queue/add', { token: desk.token, body: { patientId: patient.body.id, symptoms: 'Fever', doctorId: await doctorId(desk.token, /Mehta/) } });
  expect(queued.status).toBe(201);
  const saved = await service().call('POST', '/consultations', {
    token: doctor.token,
    body: { patientId: patient.body.id, diagnosis: 'Viral fever', medicines: [{ name: 'Paracetamol 500mg', dosage: '500mg', frequency: '3 times/day', duration: '5 days' }], consultationFee: fee },
  });
  expect(saved.status).toBe(201);
  return saved.body.id as string;
}

test("a fee collected on a desk computer set to UTC after 18:30 shows in the clinic's revenue", async ({ browser }) => {
  test.setTimeout(90_000);
  const admin = await login(demo.admin);
  const clinicDay = (await service().call('GET', '/clinic/profile', { token: admin.token })).body.clinicDay as string;
  // 00:01 of the clinic's day in Kolkata is 18:31 of the day before in UTC.
  const before = new Date(`${clinicDay}T00:00:00Z`);
  before.setUTCDate(before.getUTCDate() - 1);
  const computerClock = new Date(`${before.toISOString().slice(0, 10)}T18:31:00Z`);

  await visitWithFee('Nandini Kale', '9822055501', 650);
  const desk = await openAs(browser, demo.staff, '/staff/dashboard', { timezoneId: 'UTC', clock: computerClock });
  const { page } = desk;
  expect(await page.evaluate(() => new Date().toLocaleDateString('en-CA'))).not.toBe(clinicDay);

  const item = page.getByLabel('Payment for Nandini Kale');
  await expect(item).toBeVisible();
  await item.getByRole('button', { name: /Collect/ }).click();
  await expect(page.getByText('Payment collected: Rs.650 via CASH')).toBeVisible();
  const revenue = page.getByRole('list', { name: 'Payments today' });
  await expect(revenue.getByText('Nandini Kale')).toBeVisible();
  await expect(page.getByLabel('Total collected')).toHaveText('₹650');
  expect(desk.problems).toEqual([]);
  await desk.close();
});

test('a doctor invited but not set up is not offered at the desk; once set up, their tile joins the end', async ({ browser }) => {
  test.setTimeout(90_000);
  const desk = await openAs(browser, demo.staff, '/staff/register');
  const { page } = desk;
  const tiles = page.getByRole('group', { name: 'Select Doctor' }).getByRole('button');
  await expect(tiles).toHaveText([/Dr\. Priya Iyer/, /Dr\. Rohan Mehta/]);

  const admin = await login(demo.admin);
  const invited = await service().call('POST', '/users/invite', { token: admin.token, body: { name: 'Aarti Kulkarni', email: 'aarti.k@demo.halvora.in', role: 'doctor', clinicId: null } });
  expect(invited.status).toBe(201);
  const offered = (await service().call('GET', '/queue/doctors', { token: (await login(demo.staff)).token })).body as { name: string }[];
  expect(offered.map((d) => d.name)).not.toContain('Aarti Kulkarni');
  await page.reload();
  await expect(tiles).toHaveText([/Dr\. Priya Iyer/, /Dr\. Rohan Mehta/]);

  // She sets her password from the mailed link: her tile comes at the end, live, although her
  // name sorts first; the tiles on screen stay where they are.
  const link = service().latestMail('aarti.k@demo.halvora.in')!.link!;
  const setup = await service().call('POST', '/auth/setup-account', { body: { token: new URL(link).searchParams.get('token'), password: 'Aarti@2027' } });
  expect(setup.status).toBe(200);
  await expect(tiles).toHaveText([/Dr\. Priya Iyer/, /Dr\. Rohan Mehta/, /Dr\. Aarti Kulkarni/]);
  expect(desk.problems).toEqual([]);
  await desk.close();
});

test('forty characters typed quickly on the template page all land in the first field', async ({ browser }) => {
  test.setTimeout(60_000);
  const admin = await openAs(browser, demo.admin, '/admin/clinic/template');
  const { page } = admin;
  await expect(page.getByRole('button', { name: 'Save Template' })).toBeEnabled();
  const title = page.getByLabel('Clinic Name / Title');
  const subtitle = page.getByLabel('Subtitle / Address Line');
  await title.fill('');
  const text = 'Arogya Family Clinic, Kothrud, Pune 4110';
  expect(text).toHaveLength(40);
  await title.click();
  await page.keyboard.type(text, { delay: 15 });
  await subtitle.click();
  await page.keyboard.type('Karve Road');
  await expect(title).toHaveValue(text);
  await expect(subtitle).toHaveValue('Karve Road');
  // The preview catches up once typing pauses.
  await expect(page.getByTestId('template-preview-page')).toContainText(text);
  await expect(page.getByTestId('template-preview-page')).toContainText('Karve Road');
  expect(admin.problems).toEqual([]);
  await admin.close();
});

test('pages at 1366 × 768: the sign-in page, the admin reaching Settings, the desk with ten payments', async ({ browser }) => {
  test.setTimeout(240_000);
  // Sign-in: the field's placeholder is whole.
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const signIn = await context.newPage();
  const problems: string[] = [];
  await watchPage(signIn, problems);
  await signIn.goto(`${service().baseUrl}/login`);
  const identifier = signIn.getByLabel('Email or Mobile Number');
  await expect(identifier).toBeVisible();
  const fits = await identifier.evaluate((input: HTMLInputElement) => {
    const probe = document.createElement('span');
    const style = getComputedStyle(input);
    probe.style.font = style.font;
    probe.style.whiteSpace = 'pre';
    probe.textContent = input.placeholder;
    document.body.append(probe);
    const needed = probe.getBoundingClientRect().width;
    probe.remove();
    return needed <= input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  });
  expect(fits).toBe(true);
  await signIn.screenshot({ path: `${shotDir}/sign-in-1366x768.png` });
  await context.close();

  // The administrator's eleven menu items scroll, so Settings can be reached.
  const admin = await openAs(browser, demo.admin, '/admin/dashboard');
  const settings = admin.page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Settings' });
  await settings.scrollIntoViewIfNeeded();
  await expect(settings).toBeInViewport();
  await settings.click();
  await admin.page.waitForURL('**/doctor/settings');
  await dismissExpiryStrip(admin.page);
  await admin.page.waitForLoadState('networkidle').catch(() => undefined);
  await admin.page.screenshot({ path: `${shotDir}/admin-settings-1366x768.png` });
  expect(admin.problems).toEqual([]);
  await admin.close();

  // Ten payments collected today, two more due.
  const names = ['Asha Patil', 'Bhavesh Shah', 'Chitra Nair', 'Deepak Rao', 'Esha Gupta', 'Farhan Ali', 'Gauri Deshmukh', 'Harish Menon', 'Indu Pillai', 'Jatin Bose', 'Kiran Joshi', 'Lalita Iyer'];
  for (const [i, name] of names.entries()) {
    const id = await visitWithFee(name, `98230${String(10000 + i)}`, 300 + i * 50);
    if (i < 10) {
      const method = ['cash', 'upi', 'card', 'free_waived'][i % 4];
      const paid = await service().call('POST', `/consultations/${id}/collect-payment`, { token: (await login(demo.staff)).token, body: { method, amount: 300 + i * 50 } });
      expect(paid.status).toBeLessThan(300);
    }
  }
  const desk = await openAs(browser, demo.staff, '/staff/dashboard', { timezoneId: 'Asia/Kolkata' });
  const { page } = desk;
  const revenue = page.getByRole('list', { name: 'Payments today' });
  // The ten of this test (an earlier test of this file may have collected one more).
  for (const name of names.slice(0, 10)) await expect(revenue.getByRole('listitem').filter({ hasText: name })).toHaveCount(1);
  // Each time stays on one line.
  for (const time of await revenue.locator('li > span:last-child').all()) {
    const box = await time.evaluate((el) => ({ height: el.getBoundingClientRect().height, line: parseFloat(getComputedStyle(el).lineHeight) }));
    expect(box.height).toBeLessThanOrEqual(box.line * 1.5);
  }
  // Scrolled to the end, the last row is clear of the floating chat button.
  const main = page.getByRole('main');
  await main.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  const chat = page.getByRole('button', { name: /chat/i }).last();
  await expect(chat).toBeVisible();
  const chatBox = (await chat.boundingBox())!;
  const lists = page.getByRole('main').locator('li, tr');
  const overlapping = [];
  for (const row of await lists.all()) {
    const box = await row.boundingBox();
    if (!box || box.height === 0) continue;
    const covers = box.x < chatBox.x + chatBox.width && chatBox.x < box.x + box.width && box.y < chatBox.y + chatBox.height && chatBox.y < box.y + box.height;
    if (covers) overlapping.push(await row.textContent());
  }
  expect(overlapping).toEqual([]);
  await expect(revenue.getByRole('listitem').last()).toBeInViewport();
  await dismissExpiryStrip(page);
  await page.evaluate(() => document.querySelector('main')?.scrollTo(0, 0));
  await page.screenshot({ path: `${shotDir}/desk-ten-payments-1366x768.png` });
  await main.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await page.screenshot({ path: `${shotDir}/desk-ten-payments-end-1366x768.png` });
  expect(desk.problems).toEqual([]);
  await desk.close();
});
