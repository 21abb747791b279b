// The administrator gives the prescriptions a red accent and a watermark on the template page;
// the next prescription the doctor saves is printed with both.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

/** The colour of the page's top edge, where the accent bar runs, from a coarse raster of the PDF. */
function topBarColour(pdfFile: string): number[] {
  const ppm = execFileSync('pdftoppm', ['-r', '40', '-singlefile', '-f', '1', '-l', '1', pdfFile]);
  // "P6\n<w> <h>\n255\n" then RGB bytes.
  const header = ppm.subarray(0, 40).toString('latin1').split(/\s+/);
  const width = Number(header[1]);
  const start = ppm.indexOf('255\n', 0, 'latin1') + 4;
  const at = start + Math.floor(width / 2) * 3;
  return [ppm[at], ppm[at + 1], ppm[at + 2]];
}

test("a template saved by the administrator shapes the doctor's next prescription", async ({ browser }) => {
  const admin = await openSignedIn(browser, service(), demo.admin, '/admin/clinic/template');
  const { page } = admin;
  await expect(page.getByRole('link', { name: 'Prescription Template' })).toHaveAttribute('aria-current', 'page');
  await expect(page.getByRole('button', { name: 'Save Template' })).toBeEnabled();

  await page.getByRole('tab', { name: 'Style' }).click();
  await page.getByRole('button', { name: 'Accent #dc2626' }).click();
  await page.getByLabel('Watermark text').fill('DUPLICATE');
  await expect(page.getByText('Opacity')).toBeVisible();
  await expect(page.getByTestId('template-preview-watermark')).toHaveText('DUPLICATE');
  await expect(page.getByTestId('template-preview-bar')).toHaveCSS('background-color', 'rgb(220, 38, 38)');
  await page.getByRole('button', { name: 'Save Template' }).click();
  await expect(page.getByRole('button', { name: 'Saved!' })).toBeVisible();
  await page.screenshot({ path: `${shots}/admin-template.png`, fullPage: true });

  // A colour the service refuses shows its reason and keeps the page's copy.
  await page.getByLabel('Accent color', { exact: true }).fill('crimson');
  await page.getByRole('button', { name: 'Save Template' }).click();
  await expect(page.getByText('Accent color must be # followed by six hexadecimal digits, e.g. #2563eb')).toBeVisible();
  await page.reload();
  await expect(page.getByRole('button', { name: 'Save Template' })).toBeEnabled();
  await page.screenshot({ path: `${shots}/admin-template-header.png`, fullPage: true });
  await page.getByRole('tab', { name: 'Style' }).click();
  await expect(page.getByLabel('Accent color', { exact: true })).toHaveValue('#dc2626');
  await expect(page.getByLabel('Watermark text')).toHaveValue('DUPLICATE');

  // The doctor sees a patient and saves the visit; the prescription carries the new look.
  const desk = await service().login(demo.staff);
  const doctor = await service().login(demo.doctor);
  const patient = await service().call('POST', '/patients', { token: desk.token, body: { name: 'Kavita Joshi', age: 38, gender: 'FEMALE', phone: '9833300011', symptoms: 'Fever' } });
  expect(patient.status).toBeLessThan(300);
  const saved = await service().call('POST', '/consultations', {
    token: doctor.token,
    body: { patientId: patient.body.id, diagnosis: 'Viral fever', medicines: [{ name: 'Paracetamol 500mg', dosage: '500mg', frequency: '3 times/day', duration: '5 days', instructions: 'After meals' }], consultationFee: 500 },
  });
  expect(saved.status).toBe(201);
  const pdf = await fetch(`${service().apiUrl}/consultations/${saved.body.id}/pdf`, { headers: { authorization: `Bearer ${doctor.token}` } });
  expect(pdf.status).toBe(200);
  const file = path.join(mkdtempSync(path.join(tmpdir(), 'halvora-template-')), 'prescription.pdf');
  writeFileSync(file, Buffer.from(await pdf.arrayBuffer()));
  const text = execFileSync('pdftotext', ['-raw', file, '-']).toString();
  expect(text).toContain('DUPLICATE');
  expect(text).toContain('Paracetamol 500mg');
  const [r, g, b] = topBarColour(file);
  expect(r).toBeGreaterThan(200);
  expect(g).toBeLessThan(80);
  expect(b).toBeLessThan(80);

  // The refused save is the one failed request the browser reports.
  expect(admin.problems).toEqual([expect.stringContaining('status of 400')]);
  await admin.context.close();
});
