// After a save the prescription goes out: the WhatsApp box follows the message by pushed events
// (polls are answered with nothing here), the e-mail lands in the outbox with the PDF, and the
// PDF opens in a window of its own. A failing channel offers printing instead.
import type { Browser, Page } from '@playwright/test';
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

async function registerForMehta(name: string, phone: string, email?: string) {
  const desk = await service().login(demo.staff);
  const created = await service().call('POST', '/patients', { token: desk.token, body: { name, age: 41, gender: 'FEMALE', phone, email, symptoms: 'Cough, fever' } });
  const doctors = (await service().call('GET', '/queue/doctors', { token: desk.token })).body as { id: string; name: string }[];
  const doctor = doctors.find((d) => /Mehta/.test(d.name))!;
  const added = await service().call('POST', '/queue/add', { token: desk.token, body: { patientId: created.body.id, symptoms: 'Cough, fever', doctorId: doctor.id } });
  expect(added.status).toBe(201);
  return created.body.id as string;
}

async function saveConsultation(browser: Browser, patientId: string, name: string) {
  const doctor = await openSignedIn(browser, service(), demo.doctor, `/doctor/consultation/${patientId}`);
  const { page } = doctor;
  await expect(page.getByRole('heading', { name })).toBeVisible();
  await page.getByLabel('Diagnosis', { exact: true }).fill('Acute bronchitis');
  return doctor;
}

/** Every value the WhatsApp box's status takes, in order. */
async function recordStatuses(page: Page) {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __statuses: string[] }).__statuses = seen;
    new MutationObserver(() => {
      const status = document.querySelector('[data-testid="whatsapp-box"]')?.getAttribute('data-status');
      if (status && seen.at(-1) !== status) seen.push(status);
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-status'] });
  });
}

test('the panel follows WhatsApp by events, mails the PDF and opens it', async ({ browser }) => {
  test.setTimeout(90_000);
  const patientId = await registerForMehta('Meera Joshi', '9765400101', 'meera.joshi@example.in');
  const doctor = await saveConsultation(browser, patientId, 'Meera Joshi');
  const { page } = doctor;
  // Polls learn nothing, so what the box shows comes from the hub.
  await page.route('**/api/consultations/*/whatsapp-status', (route) => route.fulfill({ json: {} }));
  await recordStatuses(page);
  await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  await expect(page.getByRole('heading', { name: 'Consultation Saved!' })).toBeVisible();
  await expect(page.getByText('Prescription for')).toContainText('Meera Joshi');
  await expect(page.getByTestId('whatsapp-box')).toHaveAttribute('data-status', 'read', { timeout: 15_000 });
  expect(await page.evaluate(() => (window as unknown as { __statuses: string[] }).__statuses)).toEqual(['pending', 'sent', 'delivered', 'read']);
  await expect(page.getByTestId('whatsapp-box')).toContainText('Sent via WhatsApp');
  await expect(page.getByText('+91 97654 00101')).toBeVisible();

  await page.getByRole('button', { name: /Send Prescription via Email/ }).click();
  await expect(page.getByText('Sent via Email')).toBeVisible();
  await expect(page.getByText(/^Sent at \d{2}:\d{2} (am|pm)$/)).toBeVisible();
  const mail = service().latestMail('meera.joshi@example.in');
  expect(mail?.attachments).toHaveLength(1);
  expect(mail!.attachments![0]).toMatchObject({ contentType: 'application/pdf', filename: expect.stringMatching(/^prescription-.+\.pdf$/) });
  expect(Buffer.from(mail!.attachments![0].content, 'base64').subarray(0, 5).toString()).toBe('%PDF-');
  await page.screenshot({ path: `${shots}/delivery-sent-1280.png`, fullPage: true });

  const popup = page.waitForEvent('popup');
  await page.getByRole('button', { name: 'View PDF' }).click();
  const pdf = await popup;
  await expect.poll(() => pdf.url()).toMatch(/^blob:/);
  await pdf.close();

  expect(doctor.problems).toEqual([]);
  await doctor.context.close();
});

test('a failed WhatsApp delivery offers a retry and printing for the patient', async ({ browser }) => {
  test.setTimeout(60_000);
  await service().call('POST', '/test/whatsapp', { body: { failing: true } });
  try {
    const patientId = await registerForMehta('Vinod Deshpande', '9765400102');
    const doctor = await saveConsultation(browser, patientId, 'Vinod Deshpande');
    const { page } = doctor;
    await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
    await expect(page.getByText('Delivery Failed')).toBeVisible({ timeout: 10_000 });
    await expect(page.getByTestId('whatsapp-box')).toContainText('WhatsApp could not deliver the message to this number');
    await expect(page.getByRole('button', { name: 'Print for Patient' })).toBeVisible();
    // A patient without an e-mail address gets no e-mail section.
    await expect(page.getByRole('button', { name: /Send Prescription via Email/ })).toHaveCount(0);
    await page.screenshot({ path: `${shots}/delivery-failed-1280.png`, fullPage: true });

    await service().call('POST', '/test/whatsapp', { body: { failing: false } });
    await page.getByRole('button', { name: 'Retry WhatsApp' }).click();
    await expect(page.getByTestId('whatsapp-box')).toContainText('Sent via WhatsApp', { timeout: 10_000 });
    await expect(page.getByRole('button', { name: 'Print', exact: true })).toBeVisible();
    expect(doctor.problems).toEqual([]);
    await doctor.context.close();
  } finally {
    await service().call('POST', '/test/whatsapp', { body: { failing: false } });
  }
});
