// Uploaded lab reports in the consultation: a PDF uploaded while the doctor has the patient open
// is read by the service, and its values, flags and trends appear in the report analysis panel
// without a reload.
import { readFileSync } from 'node:fs';
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();
const fixtures = 'service/tests/fixtures/reports';

async function upload(patientId: string, file: string, type: string) {
  const desk = await service().login(demo.staff);
  const form = new FormData();
  form.append('file', new Blob([readFileSync(`${fixtures}/${file}`)], { type }), file);
  const res = await fetch(`${service().apiUrl}/reports/${patientId}`, { method: 'POST', headers: { Authorization: `Bearer ${desk.token}` }, body: form });
  expect(res.status).toBe(201);
}

test('an uploaded PDF report shows its lab values in the panel', async ({ browser }) => {
  test.setTimeout(90_000);
  const desk = await service().login(demo.staff);
  const symptoms = 'Tiredness, breathlessness';
  const created = await service().call('POST', '/patients', { token: desk.token, body: { name: 'Ramesh Kumar', age: 52, gender: 'MALE', phone: '9765400031', symptoms } });
  const patientId = created.body.id as string;
  const doctors = (await service().call('GET', '/queue/doctors', { token: desk.token })).body as { id: string; name: string }[];
  const mehta = doctors.find((d) => /Mehta/.test(d.name))!;
  expect((await service().call('POST', '/queue/add', { token: desk.token, body: { patientId, symptoms, doctorId: mehta.id } })).status).toBe(201);
  // An earlier report, read before the consultation opens.
  await upload(patientId, 'text_report.pdf', 'application/pdf');
  await expect.poll(async () => (await service().call('GET', `/reports/${patientId}`, { token: desk.token })).body[0]?.aiAnalysis?.summary ?? '').toContain('10 lab values read');

  const doctor = await openSignedIn(browser, service(), demo.doctor, `/doctor/consultation/${patientId}`);
  const { page } = doctor;
  const panel = page.getByRole('region', { name: /AI Report Analysis/ });
  await expect(panel).toBeVisible();
  await expect(panel.getByText('1 report analyzed')).toBeVisible();

  // A scanned report uploaded now appears by itself, with its red flag and trends.
  await upload(patientId, 'scanned_report.pdf', 'application/pdf');
  await expect(panel.getByText('2 reports analyzed')).toBeVisible({ timeout: 20_000 });
  const scanned = panel.getByRole('listitem').filter({ has: page.getByRole('button', { name: 'scanned_report.pdf' }) });
  await expect(scanned.getByText(/^Serum Potassium critically high at 6.8 mmol\/L/)).toBeVisible();
  await expect(scanned.locator('[data-trend="worsening"]').filter({ hasText: 'Haemoglobin worsening' })).toBeVisible();
  await expect(scanned.locator('[data-trend="improving"]').filter({ hasText: 'HbA1c improving' })).toBeVisible();

  // One report's details at a time.
  await scanned.getByRole('button', { name: 'scanned_report.pdf' }).click();
  const table = scanned.getByRole('table');
  await expect(table.getByRole('row', { name: /Serum Potassium/ })).toContainText('6.8 mmol/L');
  await expect(table.getByRole('row', { name: /Serum Potassium/ })).toContainText('CRITICAL');
  await expect(scanned.getByRole('heading', { name: 'Key Findings' })).toBeVisible();
  await expect(scanned.getByRole('link', { name: 'View original report' })).toHaveAttribute('target', '_blank');
  await page.screenshot({ path: `${shots}/report-analysis-1280.png`, fullPage: true });

  const text = panel.getByRole('listitem').filter({ has: page.getByRole('button', { name: 'text_report.pdf' }) });
  await text.getByRole('button', { name: 'text_report.pdf' }).click();
  await expect(text.getByRole('row', { name: /HbA1c/ })).toContainText('7.8 %');
  await expect(text.getByRole('row', { name: /HbA1c/ })).toContainText('HIGH');
  await expect(scanned.getByRole('table')).toHaveCount(0);

  expect(doctor.problems).toEqual([]);
  await doctor.context.close();
});
