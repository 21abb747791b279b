// The administrator sets the clinic's announcement language to Hindi; the front desk, open all
// along, speaks the doctor's next call in Hindi without a reload. The service holds no speech
// key, so calls go to the system speech, recorded by a stand-in.
import type { Page } from '@playwright/test';
import { test, expect, ownService, shots, watchPage } from '../fixtures';
import { openSignedIn, storeSignIn } from '../support/signedIn';
import { demo } from '../support/service';
import { recordSpeech, spokenOn } from '../support/speech';

const service = ownService();

async function queuePatient(deskToken: string, name: string, phone: string) {
  const created = await service().call('POST', '/patients', { token: deskToken, body: { name, age: 30, gender: 'FEMALE', phone, symptoms: 'Cough' } });
  expect(created.status).toBeLessThan(300);
  const doctors = await service().call('GET', '/queue/doctors', { token: deskToken });
  const doctor = (doctors.body as { id: string; name: string }[]).find((d) => /Mehta/.test(d.name))!;
  const added = await service().call('POST', '/queue/add', {
    token: deskToken,
    body: { patientId: created.body.id, symptoms: 'Cough', doctorId: doctor.id, doctorName: doctor.name },
  });
  expect(added.status).toBeLessThan(300);
}

/** Runs `load` and waits until the page's hub connection has answered its handshake. */
async function withHub(page: Page, load: () => Promise<unknown>) {
  const handshake = page.waitForEvent('websocket').then((ws) => ws.waitForEvent('framereceived'));
  await load();
  await handshake;
}

test('a language saved on the clinic profile is the one the front desk speaks next', async ({ browser }) => {
  const desk = await service().login(demo.staff);
  const doctor = await service().login(demo.doctor);
  await queuePatient(desk.token, 'Asha Patil', '9811111111');

  const deskContext = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await storeSignIn(deskContext, desk.token, desk.user);
  await recordSpeech(deskContext);
  const deskPage = await deskContext.newPage();
  const deskProblems: string[] = [];
  await watchPage(deskPage, deskProblems, 'desk ');
  await withHub(deskPage, () => deskPage.goto(`${service().baseUrl}/staff/dashboard`));
  await expect(deskPage.getByText('Asha Patil')).toBeVisible();
  await deskPage.mouse.click(5, 5);

  const admin = await openSignedIn(browser, service(), demo.admin, '/admin/clinic');
  const { page } = admin;
  await expect(page.getByRole('link', { name: 'Clinic Profile' })).toHaveAttribute('aria-current', 'page');
  await expect(page.getByRole('link', { name: 'Prescription Template' })).toBeVisible();
  const language = page.getByLabel('Announcement Language');
  await expect(language).toHaveValue('en'); // never chosen: the select shows English
  await expect(page.getByLabel('Consultation Fee (₹)')).toHaveValue('500');
  await language.selectOption('hi');
  await page.getByRole('button', { name: 'Save Changes' }).click();
  await expect(page.getByText('Profile saved successfully')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Saved!' })).toBeVisible();
  await page.screenshot({ path: `${shots}/admin-clinic.png`, fullPage: true });
  const stored = await service().call('GET', '/clinic', { token: (await service().login(demo.admin)).token });
  expect(stored.body).toMatchObject({ announcementLanguage: 'hi', consultationFee: 500, name: 'Arogya Family Clinic' });
  expect(stored.body).not.toHaveProperty('voiceGender');

  expect((await service().call('POST', '/queue/next', { token: doctor.token })).status).toBe(200);
  const spoken = spokenOn(deskPage);
  await expect.poll(spoken, { timeout: 15_000 }).toHaveLength(1);
  expect((await spoken())[0]).toContain('टोकन नंबर 1');
  expect(deskProblems).toEqual([]);
  expect(admin.problems).toEqual([]);
  await deskContext.close();
  await admin.context.close();
});
