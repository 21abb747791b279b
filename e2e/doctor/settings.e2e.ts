// A doctor words their own call on the settings page; the front desk, open all along, speaks
// that doctor's calls in that wording and the other doctor's calls in the built-in sentence.
import type { Page } from '@playwright/test';
import { test, expect, ownService, shots, watchPage } from '../fixtures';
import { openSignedIn, storeSignIn } from '../support/signedIn';
import { demo } from '../support/service';
import { recordSpeech, spokenOn } from '../support/speech';

const service = ownService();

async function queuePatient(deskToken: string, name: string, phone: string, doctorName: RegExp) {
  const created = await service().call('POST', '/patients', { token: deskToken, body: { name, age: 30, gender: 'FEMALE', phone, symptoms: 'Cough' } });
  expect(created.status).toBeLessThan(300);
  const doctors = await service().call('GET', '/queue/doctors', { token: deskToken });
  const doctor = (doctors.body as { id: string; name: string }[]).find((d) => doctorName.test(d.name))!;
  const added = await service().call('POST', '/queue/add', {
    token: deskToken,
    body: { patientId: created.body.id, symptoms: 'Cough', doctorId: doctor.id, doctorName: doctor.name },
  });
  expect(added.status).toBeLessThan(300);
}

async function openDesk(browser: import('@playwright/test').Browser, token: string, user: unknown) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await storeSignIn(context, token, user as never);
  await recordSpeech(context);
  const page: Page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, 'desk ');
  const handshake = page.waitForEvent('websocket').then((ws) => ws.waitForEvent('framereceived'));
  await page.goto(`${service().baseUrl}/staff/dashboard`);
  await handshake;
  return { context, page, problems };
}

test("a doctor's own call wording is spoken for that doctor's calls only", async ({ browser }) => {
  test.setTimeout(60_000);
  const desk = await service().login(demo.staff);
  const iyer = await service().login(demo.doctor2);
  await queuePatient(desk.token, 'Asha Patil', '9811111111', /Mehta/);
  await queuePatient(desk.token, 'Ravi Kulkarni', '9811111112', /Iyer/);
  const deskPage = await openDesk(browser, desk.token, desk.user);
  await expect(deskPage.page.getByText('Asha Patil')).toBeVisible();
  await deskPage.page.mouse.click(5, 5);

  const doctor = await openSignedIn(browser, service(), demo.doctor, '/doctor/settings');
  const { page } = doctor;
  await expect(page.getByRole('heading', { name: 'Settings' })).toBeVisible();
  await expect(page.getByLabel('Full Name')).not.toHaveValue('');
  const degrees = page.getByLabel('Qualifications & Degrees');
  await degrees.fill('BDS');
  await degrees.press('Enter');
  await expect(page.getByLabel('Specialization')).toHaveValue('Dentistry');
  await page.screenshot({ path: `${shots}/doctor-settings-profile.png`, fullPage: true });

  await page.getByRole('tab', { name: 'Preferences' }).click();
  await page.getByLabel('Custom Announcement Message').fill('Token {token}, {name}, please come to room 2');
  await page.screenshot({ path: `${shots}/doctor-settings-preferences.png`, fullPage: true });
  await page.getByRole('tab', { name: 'Kiosk' }).click();
  await page.getByRole('switch', { name: 'Self-Service Kiosk' }).click();
  await expect(page.getByRole('textbox', { name: 'Kiosk URL' })).toHaveValue(/\/kiosk\/[^?]+\?doctor=/);
  await expect(page.getByRole('button', { name: 'Fever / बुखार' })).toHaveAttribute('aria-pressed', 'false');
  await page.screenshot({ path: `${shots}/doctor-settings-kiosk.png`, fullPage: true });
  await page.getByRole('button', { name: 'Save Settings' }).click();
  await expect(page.getByText('Settings saved successfully!')).toBeVisible();

  const mehta = await service().login(demo.doctor);
  const stored = await service().call('GET', '/users/me/preferences', { token: mehta.token });
  expect(stored.body).toMatchObject({ announcementTemplate: 'Token {token}, {name}, please come to room 2', qualification: 'BDS', degree: 'BDS' });

  expect((await service().call('POST', '/queue/next', { token: mehta.token })).status).toBe(200);
  const spoken = spokenOn(deskPage.page);
  await expect.poll(spoken, { timeout: 15_000 }).toHaveLength(1);
  expect((await spoken())[0]).toContain('Token 1, Asha Patil, please come to room 2');

  expect((await service().call('POST', '/queue/next', { token: iyer.token })).status).toBe(200);
  await expect.poll(spoken, { timeout: 15_000 }).toHaveLength(2);
  const second = (await spoken())[1];
  expect(second).toContain('Ravi Kulkarni, कृपया तुम्ही आत या');
  expect(second).not.toContain('room 2');

  expect(deskPage.problems).toEqual([]);
  expect(doctor.problems).toEqual([]);
  await deskPage.context.close();
  await doctor.context.close();
});

test('changing the sign-in e-mail asks for the current password and tells the old address', async ({ browser }) => {
  const old = `settings-${Date.now()}@e2e.test`;
  const created = await service().call('POST', '/test/tenants', { body: { name: 'Settings Clinic', email: old, role: 'doctor' } });
  expect(created.status).toBe(201);
  const { page, problems, context } = await openSignedIn(browser, service(), old, '/doctor/settings');
  await expect(page.getByLabel('Email', { exact: true })).toHaveValue(old);
  await expect(page.getByLabel('Current Password')).toBeHidden();

  const fresh = `moved-${Date.now()}@e2e.test`;
  await page.getByLabel('Email', { exact: true }).fill(fresh);
  await expect(page.getByText('Needed to change the email or phone number you sign in with')).toBeVisible();
  await page.getByLabel('Current Password').fill('Demo@1234');
  await page.screenshot({ path: `${shots}/doctor-settings-sign-in-change.png`, fullPage: true });
  await page.getByRole('button', { name: 'Save Settings' }).click();
  await expect(page.getByText('Settings saved successfully!')).toBeVisible();
  await expect(page.getByLabel('Current Password')).toBeHidden();

  const mail = await service().waitForMail(old);
  expect(mail.subject).toBe('Your Halvora sign-in details were changed');
  expect(mail.text).toContain(fresh);
  expect((await service().call('POST', '/auth/login', { body: { identifier: fresh, password: 'Demo@1234' } })).status).toBe(200);
  expect(problems).toEqual([]);
  await context.close();
});
