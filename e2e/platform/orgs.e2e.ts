import type { Browser, Page } from '@playwright/test';
import { expect, ownService, shots, test, watchPage } from '../fixtures';
import { demo, demoPassword, type ServiceInstance } from '../support/service';

const service = ownService();

async function signIn(page: Page, identifier: string, password: string) {
  await page.goto(`${service().baseUrl}/login`);
  await page.getByLabel('Email or Mobile Number').fill(identifier);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign In' }).click();
}

async function signInOperator(svc: ServiceInstance, page: Page) {
  const before = svc.latestMail(demo.superadmin)?.file;
  await signIn(page, demo.superadmin, demoPassword);
  const mail = await svc.waitForMail(demo.superadmin, before);
  await expect(page.getByRole('textbox', { name: 'Digit 1' })).toBeFocused();
  await page.keyboard.type(mail.code!);
  await page.getByRole('button', { name: 'Verify & Sign In' }).click();
  await expect(page).toHaveURL(/\/superadmin\/dashboard$/);
}

async function otherBrowser(browser: Browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, 'admin ');
  return { context, page, problems };
}

test('an operator creates an organisation whose admin signs in, and switching it off signs the admin out', async ({ page, pageProblems, browser }) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInOperator(service(), page);

  await page.goto(`${service().baseUrl}/superadmin/orgs`);
  await expect(page.getByRole('link', { name: 'Arogya Family Clinic' })).toBeVisible();
  await page.getByRole('button', { name: 'New Org' }).click();
  await expect(page.getByRole('heading', { name: 'New Organization' })).toBeVisible();
  const fields: [string, string][] = [
    ['Organization Name *', 'Vidarbha Care'],
    ['Address *', '12 Civil Lines'],
    ['City *', 'Nagpur'],
    ['State *', 'Maharashtra'],
    ['Pincode *', '440001'],
    ['Phone *', '+91-9876543210'],
    ['Organization Email *', 'desk@vidarbha.in'],
    ['Admin Name', 'Asha Kulkarni'],
    ['Admin Email', 'asha@vidarbha.in'],
  ];
  for (const [label, value] of fields) await page.getByLabel(label, { exact: true }).fill(value);
  await page.getByLabel('Temporary Password').fill('12345');
  await page.getByRole('button', { name: 'Create Organization' }).click();
  await expect(page.getByRole('alert')).toHaveText('Admin password must be at least 6 characters');
  await page.getByLabel('Temporary Password').fill('Temp12');
  await expect(page.getByText('Admin will be prompted to change password on first login.')).toBeVisible();
  await page.screenshot({ path: `${shots}/platform-new-org.png`, fullPage: true });
  await page.getByRole('button', { name: 'Create Organization' }).click();
  await expect(page).toHaveURL(/\/superadmin\/orgs$/);

  // The search waits for typing to pause, then asks the service.
  await page.getByRole('searchbox', { name: 'Search organizations' }).fill('nagpur');
  const row = page.getByRole('row', { name: /Vidarbha Care/ });
  await expect(row).toBeVisible();
  await expect(page.getByRole('link', { name: 'Arogya Family Clinic' })).toBeHidden();
  await page.screenshot({ path: `${shots}/platform-orgs.png`, fullPage: true });

  await page.getByRole('link', { name: 'Vidarbha Care' }).click();
  await expect(page.getByRole('heading', { name: 'Vidarbha Care', level: 1 })).toBeVisible();
  await expect(page.getByRole('cell', { name: 'asha@vidarbha.in' })).toBeVisible();
  await expect(page.getByLabel('Must change password')).toBeVisible();
  await page.getByRole('button', { name: 'Delete' }).click();
  await expect(page.getByText('1 user account')).toBeVisible();
  await page.getByLabel('Type Vidarbha Care to confirm:').fill('vidarbha care');
  await expect(page.getByRole('button', { name: 'Permanently Delete' })).toBeDisabled();
  await page.screenshot({ path: `${shots}/platform-org-detail.png`, fullPage: true });
  await page.getByRole('button', { name: 'Cancel' }).click();

  // The new administrator, on another computer, replaces the temporary password.
  const admin = await otherBrowser(browser);
  await signIn(admin.page, 'asha@vidarbha.in', 'Temp12');
  await expect(admin.page).toHaveURL(/\/change-password$/);
  await admin.page.getByLabel('Default Password (shared by admin)').fill('Temp12');
  await admin.page.getByLabel('New Password', { exact: true }).fill('Fresh#Pass2026');
  await admin.page.getByLabel('Confirm New Password').fill('Fresh#Pass2026');
  await admin.page.getByRole('button', { name: 'Update Password' }).click();
  await expect(admin.page).toHaveURL(/\/admin\/dashboard$/);
  await admin.page.goto(`${service().baseUrl}/admin/team`);
  await expect(admin.page.getByText('asha@vidarbha.in')).toBeVisible();

  // The operator switches the organisation off: the administrator's window signs out.
  await page.goto(`${service().baseUrl}/superadmin/orgs`);
  await page.getByRole('row', { name: /Vidarbha Care/ }).getByRole('button', { name: 'Deactivate' }).click();
  await expect(page.getByRole('row', { name: /Vidarbha Care/ }).getByText('Inactive')).toBeVisible();
  await expect(admin.page).toHaveURL(/\/login/, { timeout: 30_000 });
  const refused = await service().call('POST', '/auth/login', { body: { identifier: 'asha@vidarbha.in', password: 'Fresh#Pass2026' } });
  expect(refused.body.error).toBe('Your organization has been deactivated. Please contact support.');

  // The refused call and renewal, which the engine logs, are how the window learns of it.
  expect(admin.problems.filter((p) => !p.includes('status of 401 (Unauthorized)'))).toEqual([]);
  expect(pageProblems).toEqual([]);
  await admin.context.close();
});

test('the operators team page lists every account with its organisation', async ({ page, pageProblems }) => {
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInOperator(service(), page);
  await page.goto(`${service().baseUrl}/superadmin/team`);
  await expect(page.getByRole('heading', { name: 'Team Management' })).toBeVisible();
  const users = page.getByRole('list', { name: 'Users' });
  await expect(users.getByRole('listitem', { name: 'Kavita Menon' })).toBeVisible();
  await expect(users.getByRole('listitem', { name: 'Kavita Menon' }).getByRole('button')).toHaveCount(0);
  await page.getByLabel('Organization', { exact: true }).selectOption({ label: 'Arogya Family Clinic' });
  await expect(users.getByRole('listitem', { name: 'Rohan Mehta' })).toBeVisible();
  await page.getByRole('button', { name: 'Add User' }).click();
  await expect(page.getByLabel('Role')).toHaveValue('doctor');
  await page.screenshot({ path: `${shots}/platform-team-add.png` });
  await page.getByRole('button', { name: 'Close' }).click();
  await users.getByRole('listitem', { name: 'Rohan Mehta' }).getByRole('button', { name: 'Edit' }).click();
  await page.getByLabel('Role').selectOption('staff');
  await page.getByRole('button', { name: 'Save Changes' }).click();
  await expect(page.getByText('User updated successfully.')).toBeVisible();
  await expect(users.getByRole('listitem', { name: 'Rohan Mehta' }).getByText('Staff')).toBeVisible();
  await page.screenshot({ path: `${shots}/platform-team.png`, fullPage: true });
  expect(pageProblems).toEqual([]);
});
