// An administrator buys WhatsApp credits through the service's stand-in checkout: "Pay" credits
// the pack once, "Fail" shows its description and credits nothing.
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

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
