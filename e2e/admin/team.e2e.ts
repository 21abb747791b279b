// The administrator invites a doctor from the team page: the invitation mail carries a set-up
// link on the service's own address, the link sets the password once, and the new doctor signs in.
import { test, expect, ownService, shots, watchPage } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

test('the admin invites a doctor, and the set-up link in the outbox lets them sign in once', async ({ browser }) => {
  const { page, problems, context } = await openSignedIn(browser, service(), demo.admin, '/admin/team');
  await expect(page.getByRole('heading', { name: 'Team Management' })).toBeVisible();
  await expect(page.getByText('4 team members')).toBeVisible();
  await expect(page.getByRole('listitem', { name: 'Rohan Mehta' })).toBeVisible();

  await page.getByRole('button', { name: 'Add User' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add New User' });
  await expect(dialog.getByRole('combobox', { name: 'Role' }).locator('option')).toHaveText(['Doctor', 'Staff', 'Admin']);
  await dialog.getByLabel('Full Name').fill('Dr. Farah Khan');
  await dialog.getByLabel('Email').fill('farah.khan@arogya.in');
  await dialog.getByLabel(/Mobile Number/).fill('98765-4321O');
  await expect(dialog.getByLabel(/Mobile Number/)).toHaveValue('987654321');
  await dialog.getByRole('button', { name: 'Add User' }).click();
  await expect(dialog.getByRole('alert')).toBeVisible();
  expect(service().latestMail('farah.khan@arogya.in')).toBeUndefined();

  await dialog.getByLabel(/Mobile Number/).fill('9876543219');
  await page.screenshot({ path: `${shots}/admin-team-invite.png` });
  await dialog.getByRole('button', { name: 'Add User' }).click();
  await expect(dialog.getByText("Invitation sent! They'll receive an email to set up their account.")).toBeVisible();
  await expect(dialog).toBeHidden({ timeout: 5000 });
  const card = page.getByRole('listitem', { name: 'Dr. Farah Khan' });
  await expect(card.getByText('Pending setup')).toBeVisible();
  await expect(page.getByText('5 team members')).toBeVisible();
  await page.screenshot({ path: `${shots}/admin-team.png`, fullPage: true });

  const mail = await service().waitForMail('farah.khan@arogya.in');
  expect(mail.link).toMatch(new RegExp(`^${service().baseUrl}/setup-account\\?token=[0-9a-f]+$`));
  const token = new URL(mail.link!).searchParams.get('token');

  // The invitee opens the link in a browser of their own.
  const invitee = await browser.newContext();
  const setupPage = await invitee.newPage();
  await watchPage(setupPage, problems, 'invitee');
  await setupPage.goto(mail.link!);
  await expect(setupPage.getByRole('heading', { name: 'Welcome, Dr. Farah Khan!' })).toBeVisible();
  await expect(setupPage.getByText("You've been invited as a Doctor. Choose a password to get started.")).toBeVisible();
  await setupPage.getByLabel('New Password').fill('Farah@2027');
  await setupPage.getByLabel('Confirm Password').fill('Farah@2027');
  await setupPage.getByLabel('Qualifications & Degrees').fill('mbb');
  await setupPage.getByRole('button', { name: 'MBBS General Medicine' }).click();
  await expect(setupPage.getByText('On prescription: MBBS')).toBeVisible();
  await setupPage.getByLabel('Registration Number').fill('MH-77812');
  await setupPage.screenshot({ path: `${shots}/setup-account.png`, fullPage: true });
  await setupPage.getByRole('button', { name: 'Set Password & Continue' }).click();
  await expect(setupPage.getByText('Account Ready!')).toBeVisible();
  await expect(setupPage).toHaveURL(/\/login$/, { timeout: 6000 });
  await invitee.close();
  // The link sets the password once only.
  const again = { token, password: 'Other@2027' };
  expect((await service().call('POST', '/auth/setup-account', { body: again })).status).toBe(400);
  const signedIn = await service().login('9876543219', 'Farah@2027');
  expect(signedIn.user).toMatchObject({ role: 'doctor', mustChangePassword: false });

  // The list follows the change without a reload: the badge goes once the password is set.
  await expect(card.getByText('Pending setup')).toBeHidden();
  await card.getByRole('button', { name: 'Deactivate' }).click();
  await expect(page.getByText('Dr. Farah Khan deactivated successfully')).toBeVisible();
  await expect(card.getByText('Inactive')).toBeVisible();
  expect(problems).toEqual([]);
  await context.close();
});
