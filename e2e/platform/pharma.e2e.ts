// A pharma partner from its creation to its first field team: the operator (signed in with the
// code from the outbox) creates the partner, its admin sets up the account from the mailed link,
// invites a representative and sets a target, and the company band shows the brand.
import type { Browser, Page } from '@playwright/test';
import { test, expect, ownService, shots, watchPage } from '../fixtures';
import { demo, demoPassword, type ServiceInstance } from '../support/service';
import { storeSignIn } from '../support/signedIn';

const service = ownService();

async function operatorPage(browser: Browser, svc: ServiceInstance, problems: string[]): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await watchPage(page, problems, 'operator ');
  const before = svc.latestMail(demo.superadmin)?.file;
  await page.goto(`${svc.baseUrl}/login`);
  await page.getByLabel('Email or Mobile Number').fill(demo.superadmin);
  await page.getByLabel('Password', { exact: true }).fill(demoPassword);
  await page.getByRole('button', { name: 'Sign In' }).click();
  const mail = await svc.waitForMail(demo.superadmin, before, 20_000);
  await expect(page.getByRole('textbox', { name: 'Digit 1' })).toBeFocused();
  await page.keyboard.type(mail.code!);
  await page.getByRole('button', { name: 'Verify & Sign In' }).click();
  await expect(page).toHaveURL(/\/superadmin\/dashboard$/);
  return page;
}

test('the operator creates a partner whose admin sets up, staffs the team and sees the band', async ({ browser }) => {
  test.setTimeout(90_000);
  const problems: string[] = [];
  const svc = service();
  const page = await operatorPage(browser, svc, problems);

  await page.goto(`${svc.baseUrl}/superadmin/pharma`);
  await expect(page.getByRole('heading', { name: 'Pharma Partners' })).toBeVisible();
  await expect(page.getByRole('link', { name: 'Zenova Pharma' })).toBeVisible();
  await page.getByRole('link', { name: 'New Partner' }).click();

  await expect(page.getByRole('heading', { name: 'New Pharma Partner' })).toBeVisible();
  const fill = async (label: string, value: string) => page.getByLabel(label, { exact: true }).fill(value);
  await fill('Company Name *', 'Sanofi India Limited');
  await fill('Brand Name *', 'Sanofi');
  await fill('Brand Tagline', 'Science for better lives');
  await fill('Company Contact Email *', 'contact@sanofi.example');
  await fill('Company Phone *', '02228032000');
  await fill('Address *', 'Sanofi House, CTS 117-B, Chandivali');
  await fill('City *', 'Mumbai');
  await fill('State *', 'Maharashtra');
  await fill('Pincode *', '400072');
  await fill('Admin Full Name *', 'Meera Joshi');
  await fill('Admin Login Email *', 'meera.joshi@sanofi.example');
  await page.getByLabel('Show in Sidebar Footer').check();
  await expect(page.getByLabel('Review')).toContainText('Setup invite email will be sent to meera.joshi@sanofi.example');
  await page.screenshot({ path: `${shots}/pharma-new.png`, fullPage: true });
  await page.getByRole('button', { name: 'Create Pharma Partner & Send Invite' }).click();
  await expect(page.getByRole('heading', { name: 'Pharma Partner Created Successfully' })).toBeVisible();

  await page.getByRole('button', { name: 'View All Partners' }).click();
  await page.getByRole('link', { name: 'Sanofi India Limited' }).click();
  await expect(page.getByRole('heading', { name: 'Sanofi India Limited' })).toBeVisible();
  const admin = page.getByRole('listitem', { name: 'Meera Joshi' });
  await expect(admin.getByText('Pending Setup')).toBeVisible();
  await page.getByRole('button', { name: 'Auto-Extract from DB' }).click();
  await expect(page.getByText('Extracted 3 medicines from drugs database')).toBeVisible();
  await expect(page.getByRole('cell', { name: 'Allegra Tablet' })).toBeVisible();
  await page.screenshot({ path: `${shots}/pharma-detail.png`, fullPage: true });

  // The admin sets up the account from the mailed link.
  const mail = await svc.waitForMail('meera.joshi@sanofi.example');
  expect(mail.link).toMatch(new RegExp(`^${svc.baseUrl}/setup-account\\?token=[0-9a-f]+$`));
  const invitee = await browser.newContext();
  const setup = await invitee.newPage();
  await watchPage(setup, problems, 'pharma admin ');
  await setup.goto(mail.link!);
  await expect(setup.getByRole('heading', { name: 'Welcome, Meera Joshi!' })).toBeVisible();
  await setup.getByLabel('New Password').fill('Meera@2027');
  await setup.getByLabel('Confirm Password').fill('Meera@2027');
  await setup.getByRole('button', { name: 'Set Password & Continue' }).click();
  await expect(setup.getByText('Account Ready!')).toBeVisible();
  await invitee.close();

  // Signed in, the admin invites a territory manager and sets a quarter's targets.
  const { token, user } = await svc.login('meera.joshi@sanofi.example', 'Meera@2027');
  const adminContext = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await storeSignIn(adminContext, token, user);
  const team = await adminContext.newPage();
  await watchPage(team, problems, 'pharma admin ');
  await team.goto(`${svc.baseUrl}/pharma/team`);
  const band = team.getByRole('region', { name: 'Company' });
  await expect(band.getByText('Sanofi', { exact: true })).toBeVisible();
  await expect(band.getByText('Science for better lives')).toBeVisible();
  await expect(team.getByRole('row', { name: /Meera Joshi/ }).getByRole('cell', { name: 'Admin' })).toBeVisible();
  await team.getByRole('button', { name: 'Invite Rep' }).click();
  await team.getByLabel('Name *').fill('Sameer Kulkarni');
  await team.getByLabel('Email *').fill('sameer@sanofi.example');
  await team.getByLabel('State').fill('Maharashtra');
  await team.getByLabel('District').fill('Pune');
  await team.getByLabel('Territory Manager (Team Lead)').check();
  await team.getByRole('button', { name: 'Send Invitation' }).click();
  const row = team.getByRole('row', { name: /Sameer Kulkarni/ });
  await expect(row.getByRole('cell', { name: 'Manager' })).toBeVisible();
  await expect(row.getByRole('cell', { name: 'Maharashtra, Pune' })).toBeVisible();
  expect((await svc.waitForMail('sameer@sanofi.example')).link).toContain('/setup-account?token=');

  await row.getByRole('button', { name: 'Set quarterly targets for Sameer Kulkarni' }).click();
  const dialog = team.getByRole('dialog', { name: 'Set Targets — Sameer Kulkarni' });
  await dialog.getByLabel('Target Rx').fill('500');
  await dialog.getByLabel('Visits').fill('40');
  await team.screenshot({ path: `${shots}/pharma-team-targets.png` });
  await dialog.getByRole('button', { name: 'Save Targets' }).click();
  await expect(dialog).toBeHidden();
  await team.screenshot({ path: `${shots}/pharma-team.png`, fullPage: true });

  await team.goto(`${svc.baseUrl}/pharma/settings`);
  await expect(team.getByText('Science for better lives').last()).toBeVisible();
  await expect(team.getByRole('definition').filter({ hasText: 'Enabled' })).toHaveCount(1);
  await team.screenshot({ path: `${shots}/pharma-settings.png`, fullPage: true });

  // The operator sees the pending representative and the admin as set up.
  await page.reload();
  await expect(page.getByRole('listitem', { name: 'Meera Joshi' }).getByText('Active')).toBeVisible();
  await expect(page.getByRole('listitem', { name: 'Sameer Kulkarni' }).getByText('Team Lead')).toBeVisible();
  expect(problems).toEqual([]);
});
