// Signing in, landing and the frame of each role, against the real local service.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { demo, demoPassword, sharedService } from './support/service';

const service = sharedService();

/** Drops the console entries an expected failed answer leaves behind; anything else still fails the test. */
function expectFailedAnswers(problems: string[], status: number, count = 1) {
  const pattern = `status of ${status}`;
  const matching = problems.filter((p) => p.includes(pattern));
  expect(matching.length, `console entries for the expected ${status}`).toBeGreaterThanOrEqual(count);
  problems.splice(0, problems.length, ...problems.filter((p) => !p.includes(pattern)));
}

async function signIn(page: Page, identifier: string, password = demoPassword) {
  await page.goto('/login');
  await page.getByLabel('Email or Mobile Number').fill(identifier);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign In' }).click();
}

async function navLabels(page: Page) {
  const nav = page.getByRole('navigation', { name: 'Main' });
  await expect(nav).toBeVisible();
  return nav.getByRole('listitem').getByRole('link').allInnerTexts();
}

const roles: Array<[string, string, string, string[]]> = [
  ['admin', demo.admin, '/admin/dashboard', ['Dashboard', 'Queue', 'Patients', 'My Formulary', 'Team', 'My Clinic', 'Attendance', 'Leave Requests', 'WhatsApp Credits', 'Analytics', 'Settings']],
  ['doctor', demo.doctor, '/doctor/dashboard', ['Dashboard', 'Patients', 'My Formulary', 'Analytics', 'Settings']],
  ['staff', demo.staff, '/staff/dashboard', ['Dashboard', 'Register Patient']],
  ['pharma_admin', demo.pharmaAdmin, '/pharma/dashboard', ['Dashboard', 'Team', 'Clinics', 'Doctors', 'Visit Log', 'Analytics', 'Settings']],
  ['pharma_rep', demo.rep, '/pharma/doctors', ['My Doctors', 'Visit Log', 'My Territory', 'Performance']],
  ['marketing', demo.marketing, '/marketing/referrals', ['My Referrals', 'Performance']],
  ['support', demo.support, '/support/dashboard', ['Tickets']],
];

test.describe('each demo role lands on its home with its navigation', () => {
  test.use({ viewport: { width: 1280, height: 800 } });
  for (const [role, email, home, items] of roles) {
    test(role, async ({ page }) => {
      await signIn(page, email);
      await expect(page).toHaveURL(home);
      expect(await navLabels(page)).toEqual(items);
      await expect(page.getByRole('navigation', { name: 'Main' }).locator('a[aria-current="page"]')).toHaveAttribute('href', home);
    });
  }
});

test('the superadmin signs in with the code from the outbox', async ({ page }) => {
  const before = service.latestMail(demo.superadmin)?.file;
  await signIn(page, demo.superadmin);
  await expect(page.getByRole('heading', { name: 'Verify Your Identity' })).toBeVisible();
  await expect(page.getByText('su***@demo.halvora.in')).toBeVisible();
  const mail = await service.waitForMail(demo.superadmin, before);
  expect(mail.code).toMatch(/^\d{6}$/);
  await expect(page.getByRole('textbox', { name: 'Digit 1' })).toBeFocused();
  await page.keyboard.type(mail.code!);
  await page.getByRole('button', { name: 'Verify & Sign In' }).click();
  await expect(page).toHaveURL('/superadmin/dashboard');
  expect(await navLabels(page)).toEqual(['Dashboard', 'Organizations', 'Team', 'Pharma Partners', 'WA Credit Packs', 'Analytics']);
});

test('a wrong code keeps the code step and shows the service error', async ({ page, pageProblems }) => {
  await signIn(page, demo.superadmin);
  // The first box takes the focus by itself once the step has slid in.
  await expect(page.getByRole('textbox', { name: 'Digit 1' })).toBeFocused();
  await page.keyboard.type('000000');
  await page.getByRole('button', { name: 'Verify & Sign In' }).click();
  await expect(page.getByRole('alert')).toContainText('Invalid verification code');
  await expect(page.getByRole('textbox', { name: 'Digit 1' })).toHaveValue('');
  await expect(page).toHaveURL('/login');
  expectFailedAnswers(pageProblems, 400);
});

test('a wrong password shows the service error and renews nothing', async ({ page, pageProblems }) => {
  const answer = await service.call('POST', '/auth/login', { body: { identifier: demo.doctor, password: 'not-the-password' } });
  expect(answer.status).toBe(401);
  const refreshes: string[] = [];
  page.on('request', (r) => r.url().includes('/auth/refresh') && refreshes.push(r.url()));
  await signIn(page, demo.doctor, 'not-the-password');
  const alert = page.getByRole('alert');
  await expect(alert).toContainText(answer.body.error);
  await expect(alert.getByRole('link', { name: 'Forgot your password?' })).toBeVisible();
  await expect(page).toHaveURL('/login');
  expect(refreshes).toEqual([]);
  expectFailedAnswers(pageProblems, 401);
});

test('a forced password change lands on the home of the role', async ({ page }) => {
  // The service has no way yet to create an account that must change its password (team
  // invitations come later), so a fresh account's sign-in answer is marked here.
  const email = `forced-${Date.now()}@e2e.test`;
  const created = await service.call('POST', '/test/tenants', { body: { name: 'Forced Clinic', email, role: 'doctor' } });
  expect(created.status).toBe(201);
  await page.route('**/api/auth/login', async (route) => {
    const response = await route.fetch();
    const body = await response.json();
    body.user.mustChangePassword = true;
    await route.fulfill({ response, json: body });
  });

  await signIn(page, email);
  await expect(page).toHaveURL('/change-password');
  await expect(page.getByRole('heading', { name: 'Set Your Password' })).toBeVisible();
  await page.getByLabel('Default Password (shared by admin)').fill(demoPassword);
  await page.getByLabel('New Password', { exact: true }).fill(demoPassword);
  await page.getByLabel('Confirm New Password').fill(demoPassword);
  await page.getByRole('button', { name: 'Update Password' }).click();
  await expect(page.getByRole('alert')).toHaveText('New password must be different from current password');

  await page.getByLabel('New Password', { exact: true }).fill('Fresh#Pass2026');
  await page.getByLabel('Confirm New Password').fill('Fresh#Pass2026');
  await expect(page.getByText('Strength: Strong')).toBeVisible();
  await page.getByRole('button', { name: 'Update Password' }).click();
  await expect(page.getByText('Password changed successfully!')).toBeVisible();
  await expect(page).toHaveURL('/doctor/dashboard');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('user') ?? '{}'));
  expect(stored.mustChangePassword).toBe(false);
  expect((await service.call('POST', '/auth/login', { body: { identifier: email, password: 'Fresh#Pass2026' } })).status).toBe(200);
});

test('a doctor opening /admin/team is sent to /unauthorized; Go to Dashboard goes home', async ({ page }) => {
  await signIn(page, demo.doctor);
  await expect(page).toHaveURL('/doctor/dashboard');
  await page.goto('/admin/team');
  await expect(page).toHaveURL('/unauthorized');
  await expect(page.getByRole('heading', { name: 'Access Denied' })).toBeVisible();
  await page.getByRole('button', { name: 'Go to Dashboard' }).click();
  await expect(page).toHaveURL('/doctor/dashboard');
});

test('an unknown address and a workspace without a session go to /login', async ({ page }) => {
  await page.goto('/no/such/place');
  await expect(page).toHaveURL('/login');
  await page.goto('/doctor');
  await expect(page).toHaveURL('/login');
  await expect(page.getByRole('heading', { name: 'Welcome back' })).toBeVisible();
});

test('signing out in one tab moves the other tab to /login without a service call from it', async ({ context }) => {
  const first = await context.newPage();
  await signIn(first, demo.staff);
  await expect(first).toHaveURL('/staff/dashboard');
  const second = await context.newPage();
  await second.goto('/staff/register');
  await expect(second.getByRole('heading', { name: 'Register New Patient' })).toBeVisible();

  const callsFromSecond: string[] = [];
  // The staff layout's queue poll may run at any moment; what must not happen is the second tab
  // signing out (or renewing) on its own.
  second.on('request', (r) => r.url().includes('/api/auth/') && callsFromSecond.push(r.url()));
  const logout = first.waitForRequest('**/api/auth/logout');
  await first.getByRole('button', { name: 'Logout' }).click();
  await logout;
  await expect(first).toHaveURL('/login');
  await expect(second).toHaveURL('/login');
  await expect(second.getByRole('heading', { name: 'Welcome back' })).toBeVisible();
  expect(callsFromSecond).toEqual([]);
  expect(await second.evaluate(() => [localStorage.getItem('token'), localStorage.getItem('user')])).toEqual([null, null]);
});

test('the token is renewed before expiry without the user noticing; the warning shows and goes', async ({ page }) => {
  // Tokens of the test service live 150 s. Running the page's clock 200 s behind the service
  // puts the warning (5 minutes before expiry) 50 s ahead and the renewal (2 minutes before)
  // 230 s ahead, so both can be reached by moving the page's clock alone.
  const lag = 200_000;
  await page.clock.install({ time: Date.now() - lag });
  await signIn(page, demo.doctor);
  await expect(page).toHaveURL('/doctor/dashboard');
  const strip = page.getByText('Your session will expire soon. Please save your work.');
  await expect(strip).toBeHidden();
  const firstToken = await page.evaluate(() => localStorage.getItem('token'));

  await page.clock.fastForward(60_000);
  await expect(strip).toBeVisible();
  await expect(page.getByRole('button', { name: 'Log in again' })).toBeVisible();

  // When the renewal leaves, put the page's clock back to the same lag behind the service, as a
  // user who waited the real time would be: the renewed token is then far from its warning.
  await page.route('**/api/auth/refresh', async (route) => {
    await page.clock.setSystemTime(Date.now() - lag);
    await route.continue();
  });
  const renewal = page.waitForResponse('**/api/auth/refresh');
  await page.clock.fastForward(180_000);
  expect((await renewal).status()).toBe(200);
  await expect(strip).toBeHidden();
  await expect(page).toHaveURL('/doctor/dashboard');
  const renewedToken = await page.evaluate(() => localStorage.getItem('token'));
  expect(renewedToken).not.toBe(firstToken);
  const me = await service.call('GET', '/auth/me', { token: renewedToken! });
  expect(me.status).toBe(200);
});

test('"Dismiss" hides the warning strip', async ({ page }) => {
  // With 150 s tokens the warning is due as soon as the doctor signs in.
  await signIn(page, demo.doctor);
  const strip = page.getByText('Your session will expire soon. Please save your work.');
  await expect(strip).toBeVisible();
  await page.getByRole('button', { name: 'Dismiss' }).click();
  await expect(strip).toBeHidden();
});
