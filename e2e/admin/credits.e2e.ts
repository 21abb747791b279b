// An administrator buys WhatsApp credits through the service's stand-in checkout: "Pay" credits
// the pack once, "Fail" shows its description and credits nothing. The operator takes a pack
// off sale.
import { test, expect, ownService, shots, watchPage } from '../fixtures';
import { openSignedIn, storeSignIn } from '../support/signedIn';
import { demo, demoPassword } from '../support/service';

const service = ownService();

test('a pack bought with Pay is credited; Fail credits nothing', async ({ browser }) => {
  const { page, problems, context } = await openSignedIn(browser, service(), demo.admin, '/admin/whatsapp-credits');
  const paid = page.getByRole('group', { name: 'Paid Credits' });
  await expect(paid).toContainText('500');
  const value = page.getByRole('article', { name: 'Value Pack' });
  await expect(value).toContainText('BEST VALUE');
  await page.screenshot({ path: `${shots}/admin-whatsapp-credits.png`, fullPage: true });

  await value.getByRole('button', { name: 'Buy Now' }).click();
  const frame = page.frameLocator('iframe[title="Payment checkout"]');
  await expect(frame.getByText('Amount: ₹1,799')).toBeVisible();
  await page.screenshot({ path: `${shots}/admin-whatsapp-checkout.png` });
  await frame.getByRole('button', { name: 'Fail' }).click();
  await expect(page.getByText('Payment declined by the test bank')).toBeVisible();
  await frame.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.getByRole('button', { name: 'Buy Now' }).first()).toBeEnabled();
  await expect(paid).toContainText('500');

  await value.getByRole('button', { name: 'Buy Now' }).click();
  await page.frameLocator('iframe[title="Payment checkout"]').getByRole('button', { name: 'Pay' }).click();
  await expect(page.getByText('3,000 credits added successfully!')).toBeVisible();
  await expect(paid).toContainText('3,500');
  await expect(page.getByText('Pack: Value Pack')).toBeVisible();
  await page.screenshot({ path: `${shots}/admin-whatsapp-credits-bought.png`, fullPage: true });
  expect(problems).toEqual([]);
  await context.close();
});

test('the operator disables a pack and it leaves the buyers page', async ({ browser }) => {
  const first = await service().call('POST', '/auth/login', { body: { identifier: demo.superadmin, password: demoPassword } });
  expect(first.body.requiresOtp).toBe(true);
  const mail = await service().waitForMail(demo.superadmin);
  const signedIn = await service().call('POST', '/auth/verify-superadmin-otp', { body: { email: demo.superadmin, otp: mail.code } });
  expect(signedIn.status).toBe(200);

  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await storeSignIn(context, signedIn.body.token, signedIn.body.user);
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, 'operator ');
  await page.goto(`${service().baseUrl}/superadmin/whatsapp-packs`);
  const starter = page.getByRole('listitem', { name: 'Starter Pack' });
  await expect(starter).toContainText('1,000 credits · ₹499 + GST = ₹599· ₹0.50/msg');
  await starter.getByRole('button', { name: 'Disable' }).click();
  await expect(page.getByText('Pack disabled')).toBeVisible();
  await expect(starter).toContainText('Disabled');
  await page.screenshot({ path: `${shots}/superadmin-whatsapp-packs.png`, fullPage: true });
  expect(problems).toEqual([]);
  await context.close();

  const admin = await openSignedIn(browser, service(), demo.admin, '/admin/whatsapp-credits');
  await expect(admin.page.getByRole('article', { name: 'Value Pack' })).toBeVisible();
  await expect(admin.page.getByRole('article', { name: 'Starter Pack' })).toHaveCount(0);
  expect(admin.problems).toEqual([]);
  await admin.context.close();
});
