// The doctor's patient directory, a patient's history after a saved visit, and the formulary:
// a medicine added there leads the consultation's medicine search.
import type { Browser } from '@playwright/test';
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

const openAs = (browser: Browser, email: string, path: string, width = 1280) => openSignedIn(browser, service(), email, path, width);

/** Registers a patient at the front desk and queues them for Dr. Mehta. */
async function register(name: string, phone: string) {
  const desk = await service().login(demo.staff);
  const created = await service().call('POST', '/patients', { token: desk.token, body: { name, age: 46, gender: 'FEMALE', phone, symptoms: 'Dry cough, mild fever' } });
  expect(created.status).toBe(201);
  const doctors = (await service().call('GET', '/queue/doctors', { token: desk.token })).body as { id: string; name: string }[];
  const doctorId = doctors.find((d) => /Mehta/.test(d.name))!.id;
  const added = await service().call('POST', '/queue/add', { token: desk.token, body: { patientId: created.body.id, symptoms: 'Dry cough, mild fever', doctorId } });
  expect(added.status).toBe(201);
  return created.body.id as string;
}

test('a saved consultation shows in the history, reached from the directory search', async ({ browser }) => {
  test.setTimeout(90_000);
  const patientId = await register('Vandana Kelkar', '9765411001');
  const doctorLogin = await service().login(demo.doctor);
  const saved = await service().call('POST', '/consultations', {
    token: doctorLogin.token,
    body: {
      patientId,
      diagnosis: 'Acute bronchitis',
      medicines: [
        { name: 'Azithromycin Tablet', dosage: '500mg', frequency: 'Once daily', duration: '3 days', instructions: 'After food' },
        { name: 'Ambroxol Syrup', dosage: '10ml', frequency: 'Three times daily', duration: '5 days', instructions: '' },
      ],
      prescriptionText: 'not shown while medicines are listed',
      advice: 'Steam inhalation twice a day.',
      notes: 'Review chest if fever persists.',
      consultationFee: 500,
      followUpDate: '2027-01-05',
    },
  });
  expect(saved.status).toBe(201);

  const doctor = await openAs(browser, demo.doctor, '/doctor/patients');
  const { page } = doctor;
  await expect(page.getByRole('heading', { name: 'Patients', exact: true })).toBeVisible();
  await page.getByLabel('Search by name or phone').fill('11001');
  const row = page.getByRole('row', { name: /Vandana Kelkar/ });
  await expect(row).toBeVisible();
  await expect(page.getByRole('heading', { name: 'All Patients (1)' })).toBeVisible();
  await page.screenshot({ path: `${shots}/patients-1280.png`, fullPage: true });
  await row.getByRole('cell').nth(3).click();

  await page.waitForURL(`**/doctor/history/${patientId}`);
  await expect(page.getByRole('heading', { name: 'Consultation History (1)' })).toBeVisible();
  const visit = page.getByRole('article');
  await expect(visit.getByText('Azithromycin Tablet 500mg - Once daily for 3 days (After food)')).toBeVisible();
  await expect(visit.getByText('Ambroxol Syrup 10ml - Three times daily for 5 days')).toBeVisible();
  await expect(visit.getByText('not shown while medicines are listed')).toHaveCount(0);
  await expect(visit.getByText('Steam inhalation twice a day.')).toBeVisible();
  await expect(visit.getByText('Review chest if fever persists.')).toBeVisible();
  await expect(visit.getByText('Follow-up: 05 Jan 2027')).toBeVisible();
  await expect(visit.getByText('By: Dr. Rohan Mehta')).toBeVisible();
  await page.screenshot({ path: `${shots}/history-1280.png`, fullPage: true });

  // Back to the directory; on a narrow window each patient is a card whose button consults.
  await page.getByRole('button', { name: 'Back' }).click();
  await page.waitForURL('**/doctor/patients');
  await page.setViewportSize({ width: 600, height: 900 });
  await page.getByLabel('Search by name or phone').fill('Vandana');
  await expect(page.getByRole('heading', { name: 'All Patients (1)' })).toBeVisible();
  await expect(page.locator('[data-tour="patient-actions"]')).toContainText('Vandana Kelkar');
  await page.screenshot({ path: `${shots}/patients-600.png`, fullPage: true });
  await page.locator('[data-tour="patient-actions"]').getByRole('button', { name: 'Start consultation' }).click();
  await page.waitForURL(`**/doctor/consultation/${patientId}`);

  expect(doctor.problems).toEqual([]);
  await doctor.context.close();
});

test('a medicine added to the formulary comes first in the consultation search', async ({ browser }) => {
  test.setTimeout(90_000);
  const patientId = await register('Girish Bapat', '9765411002');
  const doctor = await openAs(browser, demo.doctor, '/doctor/formulary');
  const { page } = doctor;
  await expect(page.getByRole('heading', { name: 'My Formulary' })).toBeVisible();

  await page.getByRole('button', { name: 'Add Medicine' }).click();
  await page.getByLabel('Search from 254K+ medicines').fill('Paracetamol inj');
  await page.getByRole('button', { name: /^Paracetamol Injection/ }).click();
  await expect(page.getByLabel('Medicine Name *')).toHaveValue('Paracetamol Injection');
  await expect(page.getByLabel('Composition')).toHaveValue('Paracetamol (1g/100ml)');
  await expect(page.getByLabel('Default Dosage')).toHaveValue('1 vial');
  await page.getByLabel('Default Frequency').fill('Once daily');
  await page.getByRole('button', { name: 'Add to Formulary' }).click();
  await expect(page.getByRole('row', { name: /Paracetamol Injection/ })).toContainText('1 vial · Once daily');

  // A name with a slash is removed by its encoded name.
  await page.getByRole('button', { name: 'Add Medicine' }).click();
  await page.getByLabel('Medicine Name *').fill('Amox/Clav 625');
  await page.getByRole('button', { name: 'Add to Formulary' }).click();
  await expect(page.getByRole('row', { name: /Amox\/Clav 625/ })).toBeVisible();
  await page.screenshot({ path: `${shots}/formulary-1280.png`, fullPage: true });
  await page.getByRole('button', { name: 'Remove Amox/Clav 625' }).click();
  await expect(page.getByRole('row', { name: /Amox\/Clav 625/ })).toHaveCount(0);

  // A template is saved with its named rows and deleted after the confirmation.
  await page.getByRole('button', { name: 'Templates (0)' }).click();
  await page.getByRole('button', { name: 'New Template' }).click();
  await page.getByLabel('Template Name *').fill('Fever + Sore Throat');
  await page.getByLabel('Condition *').fill('Viral Fever with Pharyngitis');
  await page.getByLabel('Trigger Keywords (comma-separated) *').fill('fever, , sore throat ,');
  await page.getByLabel('Medicine * (row 1)').fill('Paracetamol Tablet');
  await page.getByLabel('Dosage (row 1)').fill('650mg');
  await page.getByRole('button', { name: 'Add medicine' }).click();
  await page.getByLabel('Dosage (row 2)').fill('1 tab');
  await page.getByRole('button', { name: 'Save Template' }).click();
  await expect(page.getByText('Viral Fever with Pharyngitis · 1 medicines · used 0x')).toBeVisible();
  await page.getByRole('button', { name: /^Fever \+ Sore Throat/ }).click();
  await expect(page.getByText('fever, sore throat')).toBeVisible();
  await page.screenshot({ path: `${shots}/formulary-templates-1280.png`, fullPage: true });
  // The question is the page's own dialog, never the engine's: Escape keeps the template.
  const engineDialogs: string[] = [];
  page.on('dialog', (dialog) => {
    engineDialogs.push(dialog.message());
    void dialog.dismiss();
  });
  const remove = page.getByRole('button', { name: 'Delete template Fever + Sore Throat' });
  await remove.click();
  const question = page.getByRole('alertdialog', { name: 'Delete this template?' });
  await expect(question).toBeVisible();
  await expect(question.getByRole('button', { name: 'Cancel' })).toBeFocused();
  await page.screenshot({ path: `${shots}/formulary-delete-question-1280.png` });
  await page.keyboard.press('Escape');
  await expect(question).toHaveCount(0);
  await expect(remove).toBeFocused();
  await expect(page.getByRole('button', { name: 'Templates (1)' })).toBeVisible();
  await remove.click();
  await question.getByRole('button', { name: 'Delete' }).click();
  await expect(page.getByRole('button', { name: 'Templates (0)' })).toBeVisible();
  expect(engineDialogs).toEqual([]);

  await page.goto(`${service().baseUrl}/doctor/consultation/${patientId}`);
  await expect(page.getByRole('heading', { name: 'Girish Bapat' })).toBeVisible();
  // The doctor sets the assistant's proposal aside and prescribes from the search.
  await expect(page.getByRole('button', { name: 'Regenerate', exact: true })).toBeVisible();
  const removeFirst = page.getByRole('button', { name: 'Remove medicine 1' });
  while (await removeFirst.count()) await removeFirst.click();
  await page.getByRole('button', { name: 'Add Medicine' }).click();
  await page.getByRole('combobox', { name: 'Medicine 1 name' }).pressSequentially('para', { delay: 30 });
  // The catalogue alone puts the shorter "Paracetamol Drops" first.
  await expect(page.getByRole('option', { name: /^Paracetamol Drops/ })).toBeVisible();
  const options = await page.getByRole('option').allTextContents();
  const formulary = options.findIndex((o) => o.startsWith('Paracetamol Injection'));
  expect(formulary).toBeGreaterThanOrEqual(0);
  expect(formulary).toBeLessThan(options.findIndex((o) => o.startsWith('Paracetamol Drops')));
  await page.getByRole('option', { name: /^Paracetamol Injection/ }).click();
  await expect(page.getByLabel('Medicine 1 frequency')).toHaveValue('Once daily');

  expect(doctor.problems).toEqual([]);
  await doctor.context.close();
});
