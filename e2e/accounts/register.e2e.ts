// A new clinic signs itself up in the browser against the real service: a referral link, the
// location lists, the code from the outbox, the onboarding, and a second sign-up refused.
import type { Page } from '@playwright/test';
import { test, expect, shots } from '../fixtures';
import { sharedService } from '../support/service';

const service = sharedService();
const run = Date.now().toString().slice(-6);
const clinic = {
  email: `kavya.${run}@joshicare.in`,
  phone: `98${run}12`,
  password: 'Kavya@2027',
};

/** Chooses from a list that replaces a text field once its names have come. */
async function choose(page: Page, label: string, name: string) {
  const field = page.getByLabel(label);
  await expect(field.locator('option', { hasText: name })).toBeAttached();
  await field.selectOption(name);
}

/** The console reports each refused call; these ones the test expects, once or more. */
function expectRefusals(problems: string[], status: number) {
  const pattern = `status of ${status}`;
  expect(problems.some((p) => p.includes(pattern)), `console entries for the expected ${status}`).toBe(true);
  problems.splice(0, problems.length, ...problems.filter((p) => !p.includes(pattern)));
}

async function fillDetails(page: Page) {
  await page.getByLabel('Full Name').fill('Dr. Kavya Joshi');
  await page.getByLabel('Phone Number').fill(clinic.phone);
  await page.getByLabel('Email').fill(clinic.email);
  await page.getByLabel('Password', { exact: true }).fill(clinic.password);
  await page.getByLabel('Confirm Password').fill(clinic.password);
  await page.getByLabel('Clinic Name').fill('Joshi Child Care');
}

test.use({ viewport: { width: 1280, height: 900 } });

test('a clinic comes by a referral link, proves its e-mail and lands on the onboarding', async ({ page }) => {
  await page.goto('/register?ref=demo2026');
  // The start-up splash is a status too while it fades out.
  await expect(page.getByRole('status').filter({ hasText: 'Referred by Rahul Verma' })).toBeVisible();
  await fillDetails(page);

  // A state the service knows only by name takes typed districts and talukas.
  const state = page.getByLabel('State');
  await expect(state.locator('option')).toHaveCount(37);
  await state.selectOption('Bihar');
  await expect(page.getByLabel('District')).toHaveAttribute('placeholder', 'Enter district name');
  await page.getByLabel('District').fill('Patna');
  await expect(page.getByLabel('Taluka')).toHaveAttribute('placeholder', 'Enter taluka (optional)');

  // One it knows in detail lists them.
  await state.selectOption('Maharashtra');
  await choose(page, 'District', 'Pune');
  await choose(page, 'Taluka', 'Haveli');
  await page.screenshot({ path: `${shots}/register-form.png`, fullPage: true });

  const before = service.latestMail(clinic.email)?.file;
  await page.getByRole('button', { name: 'Verify Email & Create Account' }).click();
  await expect(page.getByRole('heading', { name: 'Verify Your Email' })).toBeVisible();
  await expect(page.getByText(clinic.email)).toBeVisible();
  const mail = await service.waitForMail(clinic.email, before);
  expect(mail.code).toMatch(/^\d{6}$/);
  await expect(page.getByRole('textbox', { name: 'Digit 1' })).toBeFocused();
  await page.screenshot({ path: `${shots}/register-code.png`, fullPage: true });
  await page.keyboard.type(mail.code!);
  await page.getByRole('button', { name: 'Verify & Create Account' }).click();
  await expect(page).toHaveURL('/onboarding');

  // The administrator signs in again with the password chosen here.
  const signIn = await service.call('POST', '/auth/login', { body: { identifier: clinic.phone, password: clinic.password } });
  expect(signIn.status).toBe(200);
  expect(signIn.body.user).toMatchObject({ email: clinic.email, role: 'admin', onboardingComplete: false });
});

test('the same e-mail again is offered the sign-in instead', async ({ page, pageProblems }) => {
  await page.goto('/register');
  await fillDetails(page);
  await page.getByLabel('State').selectOption('Kerala');
  await choose(page, 'District', 'Ernakulam');
  await page.getByRole('button', { name: 'Verify Email & Create Account' }).click();
  const alert = page.getByRole('alert');
  await expect(alert).toContainText('An account with this email already exists');
  await alert.getByRole('link', { name: 'Sign in instead?' }).click();
  await expect(page).toHaveURL('/login');
  expectRefusals(pageProblems, 409);
});
