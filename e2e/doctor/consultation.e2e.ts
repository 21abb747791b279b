// A visit end to end: the doctor calls the patient, examines, prescribes two medicines typed by
// hand and saves; the front desk sees the visit completed without a reload. A reload half-way
// through loses nothing.
import type { Browser, Page } from '@playwright/test';
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

const openAs = (browser: Browser, email: string, path: string, width = 1280) => openSignedIn(browser, service(), email, path, width);

/** Registers a patient at the front desk for Dr. Mehta. */
async function registerForMehta(name: string, phone: string) {
  const desk = await service().login(demo.staff);
  const created = await service().call('POST', '/patients', { token: desk.token, body: { name, age: 52, gender: 'MALE', phone, symptoms: 'Fever, body pain' } });
  const doctors = (await service().call('GET', '/queue/doctors', { token: desk.token })).body as { id: string; name: string }[];
  const doctor = doctors.find((d) => /Mehta/.test(d.name))!;
  const added = await service().call('POST', '/queue/add', { token: desk.token, body: { patientId: created.body.id, symptoms: 'Fever, body pain', doctorId: doctor.id } });
  expect(added.status).toBe(201);
  return created.body.id as string;
}

const fill = (page: Page, label: string, value: string) => page.getByLabel(label, { exact: true }).fill(value);

test('the doctor examines, prescribes and saves; the desk sees the visit completed; a reload keeps the draft', async ({ browser }) => {
  test.setTimeout(90_000);
  const patientId = await registerForMehta('Suresh Patwardhan', '9765400001');
  const desk = await openAs(browser, demo.staff, '/staff/dashboard');
  await expect(desk.page.getByText('Suresh Patwardhan')).toBeVisible();

  const doctor = await openAs(browser, demo.doctor, '/doctor/dashboard');
  const { page } = doctor;
  await page.getByRole('button', { name: 'Call Next Patient' }).click();
  await page.getByRole('button', { name: 'Start Consultation (AI Assist)' }).click();
  await page.waitForURL(`**/doctor/consultation/${patientId}`);
  await expect(page.getByRole('heading', { name: 'Suresh Patwardhan' })).toBeVisible();
  await expect(page.getByText('Symptoms:')).toBeVisible();
  // The assistant's first suggestion fills the form by itself; the doctor writes over it.
  await expect(page.getByRole('button', { name: 'Regenerate', exact: true })).toBeVisible();
  await expect(page.getByLabel('Medicine 1 name')).toHaveValue('Paracetamol Tablet');

  await page.getByRole('button', { name: 'Vital Signs' }).click();
  await fill(page, 'BP (mmHg)', '130/85');
  await fill(page, 'Temp (°F)', '101.2');
  await page.getByRole('button', { name: 'Examination Findings' }).click();
  await page.getByRole('button', { name: 'NAD', exact: true }).click();
  await page.getByRole('button', { name: 'Chest clear', exact: true }).click();
  await expect(page.getByLabel('Examination findings')).toHaveValue('NAD, Chest clear');
  await page.screenshot({ path: `${shots}/consultation-findings-1280.png` });
  await fill(page, 'Diagnosis', 'Viral fever');
  await fill(page, 'Medicine 1 name', 'Paracetamol');
  await fill(page, 'Medicine 1 dosage', '650mg');
  await fill(page, 'Medicine 1 frequency', 'Three times daily');
  await fill(page, 'Medicine 1 duration', '3 days');

  // The draft is written 2 s after the last change and comes back after a reload.
  await page.waitForTimeout(2_500);
  await page.reload();
  await expect(page.getByLabel('Diagnosis', { exact: true })).toHaveValue('Viral fever');
  await expect(page.getByLabel('Medicine 1 name')).toHaveValue('Paracetamol');
  // The restored draft is the doctor's: the assistant does not run over it by itself.
  await page.waitForTimeout(1_000);
  await expect(page.getByRole('button', { name: 'Get AI Suggestion' })).toBeEnabled();
  await expect(page.getByLabel('Diagnosis', { exact: true })).toHaveValue('Viral fever');
  await expect(page.getByLabel('Medicine 1 name')).toHaveValue('Paracetamol');

  await page.getByRole('button', { name: 'Add Medicine' }).click();
  await fill(page, 'Medicine 2 name', 'Cetirizine');
  // A half-filled row stops the save at its first empty field.
  await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  await expect(page.getByLabel('Medicine 2 dosage')).toBeFocused();
  await fill(page, 'Medicine 2 dosage', '10mg');
  await fill(page, 'Medicine 2 frequency', 'At night');
  await fill(page, 'Medicine 2 duration', '5 days');
  await fill(page, 'Medicine 2 instructions', 'After food');
  await page.getByLabel('Advice for Patient').fill('Drink warm water; rest for two days.');
  await page.screenshot({ path: `${shots}/consultation-1280.png`, fullPage: true });
  await page.setViewportSize({ width: 800, height: 900 });
  await page.screenshot({ path: `${shots}/consultation-800.png`, fullPage: true });

  await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  await expect(page.getByRole('heading', { name: 'Consultation Saved' })).toBeVisible();

  // The desk's board shows the visit completed, pushed, without a reload.
  await expect(desk.page.getByRole('region', { name: /Completed/ }).getByText('Suresh Patwardhan')).toBeVisible({ timeout: 5_000 });

  const saved = (await service().call('GET', `/consultations/${patientId}`, { token: (await service().login(demo.doctor)).token })).body[0];
  expect(saved).toMatchObject({
    diagnosis: 'Viral fever',
    advice: 'Drink warm water; rest for two days.',
    examination: 'NAD, Chest clear',
    vitals: { bp: '130/85', temp: '101.2', pulse: '' },
    consultationFee: 500,
    paymentStatus: 'pending',
  });
  expect(saved.medicines.map((m: { name: string }) => m.name)).toEqual(['Paracetamol', 'Cetirizine']);
  // The draft went with the save.
  expect(await page.evaluate((id) => localStorage.getItem(`consultation-draft-${id}`), patientId)).toBeNull();

  expect(doctor.problems).toEqual([]);
  expect(desk.problems).toEqual([]);
  await doctor.context.close();
  await desk.context.close();
});

test('two medicines chosen from the search become a template, applied to the next patient', async ({ browser }) => {
  test.setTimeout(90_000);
  const first = await registerForMehta('Lata Kulkarni', '9765400002');
  const second = await registerForMehta('Nitin Jadhav', '9765400003');
  const doctor = await openAs(browser, demo.doctor, `/doctor/consultation/${first}`);
  const { page } = doctor;
  await expect(page.getByRole('heading', { name: 'Lata Kulkarni' })).toBeVisible();
  // The doctor sets the assistant's proposal aside and prescribes from the search.
  await expect(page.getByRole('button', { name: 'Regenerate', exact: true })).toBeVisible();
  await page.getByRole('button', { name: 'Remove medicine 1' }).click();

  await fill(page, 'Diagnosis', 'Acute pharyngitis');
  await page.getByRole('button', { name: 'Add Medicine' }).click();
  const name1 = page.getByRole('combobox', { name: 'Medicine 1 name' });
  await name1.pressSequentially('azith', { delay: 30 });
  await page.getByRole('option', { name: /^Azithromycin Tablet/ }).click();
  await expect(page.getByLabel('Medicine 1 dosage')).toHaveValue('250mg');
  await expect(page.getByLabel('Medicine 1 frequency')).toHaveValue('Once daily');
  await fill(page, 'Medicine 1 duration', '3 days');

  await page.getByRole('button', { name: 'Add Medicine' }).click();
  const name2 = page.getByRole('combobox', { name: 'Medicine 2 name' });
  await name2.pressSequentially('dolo', { delay: 30 });
  await expect(page.getByRole('option').first()).toContainText('Dolo 650');
  await name2.press('ArrowDown');
  await name2.press('Enter');
  await expect(page.getByRole('heading', { name: 'Consultation Saved' })).toHaveCount(0);
  await expect(page.getByLabel('Medicine 2 dosage')).toHaveValue('650mg');
  await fill(page, 'Medicine 2 duration', '5 days');
  await page.getByLabel('Advice for Patient').fill('Warm saline gargles.');

  await page.getByRole('button', { name: 'Save as Prescription Template' }).click();
  await page.getByLabel('Template name').fill('Throat infection');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expect(page.getByRole('button', { name: 'My Prescription Templates (1)' })).toBeVisible();
  await page.screenshot({ path: `${shots}/consultation-search-1280.png` });
  await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  await expect(page.getByRole('heading', { name: 'Consultation Saved' })).toBeVisible();

  // The next patient: one click fills diagnosis, medicines and advice.
  await page.goto(`${service().baseUrl}/doctor/consultation/${second}`);
  await expect(page.getByRole('heading', { name: 'Nitin Jadhav' })).toBeVisible();
  await page.getByRole('button', { name: 'My Prescription Templates (1)' }).click();
  await page.getByRole('button', { name: /^Throat infection/ }).click();
  await expect(page.getByLabel('Diagnosis', { exact: true })).toHaveValue('Acute pharyngitis');
  await expect(page.getByRole('combobox', { name: 'Medicine 2 name' })).toHaveValue('Dolo 650');
  await expect(page.getByLabel('Advice for Patient')).toHaveValue('Warm saline gargles.');
  await expect(page.getByRole('listbox')).toHaveCount(0);
  await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  await expect(page.getByRole('heading', { name: 'Consultation Saved' })).toBeVisible();

  expect(doctor.problems).toEqual([]);
  await doctor.context.close();
});

test('a penicillin allergy asks before Amoxicillin is saved, in the page\'s own dialog; Cancel saves nothing', async ({ browser }) => {
  test.setTimeout(90_000);
  // The demo clinic's patient recorded as allergic to Penicillin.
  const desk = await service().login(demo.staff);
  const found = await service().call('GET', '/patients/lookup?phone=9822000002', { token: desk.token });
  expect(found.body.patient.allergies).toEqual(['Penicillin']);
  const patientId = found.body.patient.id as string;
  // Queued for Dr. Mehta, as a patient is when the doctor opens the consultation.
  const doctors = (await service().call('GET', '/queue/doctors', { token: desk.token })).body as { id: string; name: string }[];
  const queued = await service().call('POST', '/queue/add', {
    token: desk.token,
    body: { patientId, symptoms: 'Sore throat', doctorId: doctors.find((d) => /Mehta/.test(d.name))!.id },
  });
  expect(queued.status).toBe(201);
  const token = (await service().login(demo.doctor)).token;
  const before = ((await service().call('GET', `/consultations/${patientId}`, { token })).body as unknown[]).length;
  const doctor = await openAs(browser, demo.doctor, `/doctor/consultation/${patientId}`);
  const { page } = doctor;
  // The engine's own box must never show: it names the page's address.
  page.on('dialog', (d) => {
    doctor.problems.push(`engine dialog: ${d.message()}`);
    void d.dismiss();
  });
  await expect(page.getByRole('heading', { name: 'Arjun Deshpande' })).toBeVisible();
  await fill(page, 'Diagnosis', 'Acute pharyngitis');
  for (const remove = page.getByRole('button', { name: /^Remove medicine/ }); (await remove.count()) > 0; ) await remove.first().click();
  await page.getByRole('button', { name: 'Add Medicine' }).click();
  const name = page.getByRole('combobox', { name: 'Medicine 1 name' });
  await expect(name).toBeFocused();
  await name.pressSequentially('Amoxicillin', { delay: 20 });
  await fill(page, 'Medicine 1 dosage', '500mg');
  await fill(page, 'Medicine 1 frequency', 'Three times daily');
  await fill(page, 'Medicine 1 duration', '5 days');

  await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  const question = page.getByRole('alertdialog');
  await expect(question).toBeVisible();
  await expect(question).toContainText('Warning: The following medicines may conflict with patient allergies (Penicillin):');
  await expect(question).toContainText('Amoxicillin (penicillin group)');
  await expect(question).toContainText('Do you want to proceed anyway?');
  await page.screenshot({ path: `${shots}/allergy-question.png` });
  await question.getByRole('button', { name: 'Cancel' }).click();
  await expect(question).toHaveCount(0);
  await expect(page.getByRole('heading', { name: 'Consultation Saved' })).toHaveCount(0);
  expect((await service().call('GET', `/consultations/${patientId}`, { token })).body).toHaveLength(before);

  await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Proceed' }).click();
  await expect(page.getByRole('heading', { name: 'Consultation Saved' })).toBeVisible();
  expect((await service().call('GET', `/consultations/${patientId}`, { token })).body).toHaveLength(before + 1);
  expect(doctor.problems).toEqual([]);
  await doctor.context.close();
});
