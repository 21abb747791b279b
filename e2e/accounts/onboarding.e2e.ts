// A clinic that has just signed itself up goes through its set-up in the browser against the real
// service: the terms, its details, its first doctor and front-desk member, a reload in between,
// the copied credentials and the way into the admin dashboard.
import type { Page } from '@playwright/test';
import { test, expect, shots } from '../fixtures';
import { sharedService } from '../support/service';

const service = sharedService();
const run = Date.now().toString().slice(-6);
const owner = { email: `meera.${run}@sahyadri.in`, phone: `97${run}34`, password: 'Meera@2027' };
const doctor = { name: 'Dr. Rohan Kale', email: `rohan.${run}@sahyadri.in` };
const staff = { name: 'Asha Patil', email: `asha.${run}@sahyadri.in` };

test.use({ viewport: { width: 1280, height: 900 } });

async function register(page: Page) {
  await page.goto('/register');
  await page.getByLabel('Full Name').fill('Dr. Meera Kulkarni');
  await page.getByLabel('Phone Number').fill(owner.phone);
  await page.getByLabel('Email').fill(owner.email);
  await page.getByLabel('Password', { exact: true }).fill(owner.password);
  await page.getByLabel('Confirm Password').fill(owner.password);
  await page.getByLabel('Clinic Name').fill('Sahyadri Family Clinic');
  const state = page.getByLabel('State');
  await expect(state.locator('option', { hasText: 'Maharashtra' })).toBeAttached();
  await state.selectOption('Maharashtra');
  const district = page.getByLabel('District');
  await expect(district.locator('option', { hasText: 'Nashik' })).toBeAttached();
  await district.selectOption('Nashik');
  const before = service.latestMail(owner.email)?.file;
  await page.getByRole('button', { name: 'Verify Email & Create Account' }).click();
  const mail = await service.waitForMail(owner.email, before);
  await expect(page.getByRole('textbox', { name: 'Digit 1' })).toBeFocused();
  await page.keyboard.type(mail.code!);
  await page.getByRole('button', { name: 'Verify & Create Account' }).click();
  await expect(page).toHaveURL('/onboarding');
}

async function invite(page: Page, role: 'Doctor' | 'Staff', person: { name: string; email: string }) {
  const before = service.latestMail(person.email)?.file;
  const label = role === 'Doctor' ? "Doctor's" : 'Staff';
  await page.getByLabel(`${label} Name`).fill(person.name);
  // Typed with capitals and blanks, as people do: the invitation goes to the clean address.
  await page.getByLabel(`${label} Email`).fill(`  ${person.email.toUpperCase()} `);
  await page.getByRole('button', { name: `Create ${role} Account` }).click();
  await expect(page.getByRole('list', { name: 'Invited team' })).toContainText(person.email);
  const mail = await service.waitForMail(person.email, before);
  expect(mail.link).toContain(`${service.baseUrl}/setup-account?token=`);
}

test('a new clinic accepts the terms, saves its details, invites its team and reaches its dashboard', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await register(page);

  await expect(page.getByRole('heading', { name: 'Terms & Conditions' })).toBeVisible();
  await page.screenshot({ path: `${shots}/onboarding-terms.png`, fullPage: true });

  // The privacy link opens the terms at the privacy section, in a window of its own.
  const [terms] = await Promise.all([context.waitForEvent('page'), page.getByRole('link', { name: 'Privacy Policy' }).click()]);
  await expect(terms).toHaveURL(/\/terms#section-8$/);
  await expect(terms.getByRole('heading', { name: '8. Data Protection & Privacy' })).toBeInViewport();
  await expect(terms.getByText('Version 2.0').first()).toBeVisible();
  await terms.screenshot({ path: `${shots}/terms-section-8.png` });
  await terms.close();

  const accept = page.getByRole('button', { name: 'Accept & Continue' });
  await expect(accept).toBeDisabled();
  await page.getByLabel('I have read and agree to the').check();
  await page.getByLabel(/I understand that all AI-generated content/).check();
  await accept.click();

  await expect(page.getByRole('heading', { name: 'Complete Your Clinic Profile' })).toBeVisible();
  await page.getByLabel('Clinic Address').fill('14, College Road, Near Bus Stand');
  await page.getByLabel('Pincode').fill('422005');
  await page.getByLabel('Clinic Phone').fill('9822054321');
  await page.getByLabel('Consultation Fee (₹)').fill('');
  await page.getByLabel('Primary Language').selectOption('Marathi');
  await page.screenshot({ path: `${shots}/onboarding-details.png`, fullPage: true });
  await page.getByRole('button', { name: 'Next' }).click();

  await expect(page.getByRole('heading', { name: 'Add Your Team' })).toBeVisible();
  const { token } = await service.login(owner.email, owner.password);
  const clinic = await service.call('GET', '/clinic', { token });
  expect(clinic.body).toMatchObject({ consultationFee: 500, pincode: '422005', language: 'mr' });

  await invite(page, 'Doctor', doctor);
  await invite(page, 'Staff', staff);
  await expect(page.getByText('Great! Both accounts are created.')).toBeVisible();

  // A return to the wizard opens where it was left, with the team it invited.
  await page.reload();
  await expect(page.getByRole('heading', { name: 'Add Your Team' })).toBeVisible();
  const team = page.getByRole('list', { name: 'Invited team' });
  await expect(team.getByRole('listitem')).toHaveCount(2);
  await expect(team).toContainText(doctor.email);
  await expect(team).toContainText(staff.email);
  await page.screenshot({ path: `${shots}/onboarding-team.png`, fullPage: true });

  await page.getByRole('button', { name: 'Copy All Credentials' }).click();
  await expect(page.getByRole('button', { name: 'All Copied!' })).toBeVisible();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  expect(copied).toContain(`Doctor Account\nName: ${doctor.name}\nEmail: ${doctor.email}`);
  expect(copied).toContain(`Login at: ${service.baseUrl}/login`);

  await page.getByRole('button', { name: 'Continue', exact: true }).click();
  await expect(page.getByRole('heading', { name: 'Your Clinic is Ready!' })).toBeVisible();
  await page.screenshot({ path: `${shots}/onboarding-guide.png`, fullPage: true });
  await page.getByRole('button', { name: 'Go to Admin Dashboard' }).click();
  await expect(page).toHaveURL('/admin/dashboard');

  // The next sign-in goes to the dashboard, not back into the wizard.
  await page.evaluate(() => window.localStorage.clear());
  await page.goto('/login');
  await page.getByLabel('Email or Mobile Number').fill(owner.phone);
  await page.getByLabel('Password', { exact: true }).fill(owner.password);
  await page.getByRole('button', { name: 'Sign In' }).click();
  await expect(page).toHaveURL('/admin/dashboard');
});
