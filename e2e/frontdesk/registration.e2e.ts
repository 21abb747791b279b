// The front desk registers a patient while the doctor watches the queue: two people, two
// browser contexts, one real service.
import { mkdirSync } from 'node:fs';
import type { Browser, BrowserContext, Page } from '@playwright/test';
import { test, expect, watchPage } from '../fixtures';
import { storeSignIn } from '../support/signedIn';
import { demo, startService, type ServiceInstance } from '../support/service';

let service: ServiceInstance;
const shots = 'test-results/screenshots';

test.beforeAll(async () => {
  service = await startService();
  mkdirSync(shots, { recursive: true });
});
test.afterAll(async () => {
  await service?.dispose();
});

interface Person {
  context: BrowserContext;
  page: Page;
  problems: string[];
}

// A signed-in person in their own context, with the console errors it logs; the test decides
// which belong to its scenario (the browser logs a refused upload).
async function signedIn(browser: Browser, email: string, width = 1280): Promise<Person> {
  const { token, user } = await service.login(email);
  const context = await browser.newContext({ viewport: { width, height: 900 } });
  await storeSignIn(context, token, user);
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems);
  return { context, page, problems };
}

function expectOnly(problems: string[], allowed: RegExp[]) {
  expect(problems.filter((p) => !allowed.some((a) => a.test(p)))).toEqual([]);
}

test('a new patient gets token 1 and appears in the doctor queue live', async ({ browser }) => {
  const doctor = await signedIn(browser, demo.doctor);
  const desk = await signedIn(browser, demo.staff);

  await doctor.page.goto(`${service.baseUrl}/doctor/dashboard`);
  await expect(doctor.page.getByText('No patients waiting')).toBeVisible();

  const page = desk.page;
  await page.goto(`${service.baseUrl}/staff/register`);
  await expect(page.getByRole('heading', { name: 'Register New Patient' })).toBeVisible();
  // Two doctors in the demo clinic: the desk must choose.
  await expect(page.getByText('Please select a doctor before registering')).toBeVisible();
  await page.getByRole('button', { name: /Dr\. Rohan Mehta/ }).click();

  const phone = page.getByPlaceholder('Enter 10-digit phone number');
  await phone.pressSequentially('9812345670');
  await expect(page.getByText('Step 2: Patient Details')).toBeVisible();
  await page.getByLabel('Patient Name').fill('Kavya Joshi');
  await page.getByLabel('Age').fill('29');
  await page.getByLabel('Gender').selectOption('FEMALE');
  await page.getByLabel("Symptoms (Today's Visit)").fill('Fever and body pain since yesterday');
  // A file of a type the service does not take: the token must still be issued.
  await page.getByTestId('report-files').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not a report') });
  await expect(page.getByText('notes.txt')).toBeVisible();
  await page.screenshot({ path: `${shots}/staff-register-1280.png`, fullPage: true });
  await page.getByRole('button', { name: 'Register Patient & Generate Token' }).click();

  await expect(page.getByText('Patient Registered Successfully!')).toBeVisible();
  await expect(page.getByText('Token #1')).toBeVisible();
  await expect(page.getByText('Doctor: Dr. Rohan Mehta')).toBeVisible();
  await expect(page.getByText("Report upload failed. Please re-upload from the patient's history page.")).toBeVisible();
  await expect(page.getByText('Token #1')).toBeVisible();
  await page.screenshot({ path: `${shots}/staff-token-1280.png` });

  // The doctor's list follows the hub without a reload.
  await expect(doctor.page.getByText('Kavya Joshi')).toBeVisible({ timeout: 5000 });
  await expect(doctor.page.getByText('T-001', { exact: true })).toBeVisible();

  // The same number again: the desk sees the returning patient at the tenth digit.
  await page.getByRole('button', { name: 'Register Another' }).click();
  await page.getByPlaceholder('Enter 10-digit phone number').pressSequentially('9812345670');
  await expect(page.getByText('Returning Patient Found')).toBeVisible();
  await expect(page.getByText('Kavya Joshi')).toBeVisible();
  await expect(page.getByText("Add Today's Visit")).toBeVisible();
  await expect(page.getByLabel('Patient Name')).toHaveCount(0);
  await page.screenshot({ path: `${shots}/staff-returning-1280.png`, fullPage: true });

  // A patient with past consultations: the last visits show with the doctor and diagnosis.
  const phoneField = page.getByPlaceholder('Enter 10-digit phone number');
  await phoneField.fill('');
  await phoneField.pressSequentially('9822000002');
  await expect(page.getByText('Returning Patient Found')).toBeVisible();
  await expect(page.getByText('Last 1 Visit(s)')).toBeVisible();
  await expect(page.getByText('Acute pharyngitis')).toBeVisible();

  expectOnly(desk.problems, [/status of 415/]);
  expectOnly(doctor.problems, []);
  await desk.context.close();
  await doctor.context.close();
});

test('the assistant page registers through Search, and both pages fit a narrow window', async ({ browser }) => {
  const desk = await signedIn(browser, demo.staff, 700);
  const page = desk.page;
  await page.goto(`${service.baseUrl}/staff/register`);
  await expect(page.getByText('Step 1: Enter Phone Number')).toBeVisible();
  await page.getByPlaceholder('Enter 10-digit phone number').pressSequentially('9812345671');
  await expect(page.getByText('Step 2: Patient Details')).toBeVisible();
  await page.screenshot({ path: `${shots}/staff-register-700.png`, fullPage: true });

  await page.goto(`${service.baseUrl}/assistant/register`);
  const phone = page.getByPlaceholder('Enter 10-digit phone number');
  await phone.fill('98123');
  await expect(page.getByRole('button', { name: 'Search' })).toBeDisabled();
  await phone.fill('9812345672');
  await page.getByRole('button', { name: 'Search' }).click();
  await page.getByLabel('Patient Name').fill('Imran Shaikh');
  await page.getByLabel('Age').fill('52');
  await page.getByLabel("Symptoms (Today's Visit)").fill('Cough');
  await page.screenshot({ path: `${shots}/assistant-register-700.png`, fullPage: true });
  await page.getByRole('button', { name: 'Register Patient & Generate Token' }).click();
  // No doctor on this page: the unassigned line has its own numbers.
  await expect(page.getByText('Token #1')).toBeVisible();
  await expect(page.getByText('Imran Shaikh')).toBeVisible();
  await page.screenshot({ path: `${shots}/assistant-token-700.png` });

  await page.setViewportSize({ width: 1280, height: 900 });
  await page.getByRole('button', { name: 'Register Another' }).click();
  await page.getByPlaceholder('Enter 10-digit phone number').fill('1234567890');
  await page.getByRole('button', { name: 'Search' }).click();
  await expect(page.getByRole('alert')).toHaveText('Enter a valid 10-digit mobile number');
  await page.screenshot({ path: `${shots}/assistant-register-1280.png`, fullPage: true });

  expectOnly(desk.problems, [/status of 400/]);
  await desk.context.close();
});
