// Both analytics pages against the real service: every chart draws without a console error,
// and a visit saved and paid for during the test shows in today's figures.
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

const CHARTS = ['Peak Hours (Last 7 Days)', 'Patients Per Hour (Today)', 'Daily Footfall', 'Revenue Per Day', 'Patients Per Day', 'Monthly Patient Trend'];

/** A patient checks in for Dr. Mehta, is called and seen, and pays 650 at the desk. */
async function aVisitToday(phone: string) {
  const desk = await service().login(demo.staff);
  const doctor = await service().login(demo.doctor);
  const created = await service().call('POST', '/patients', {
    token: desk.token,
    body: { name: 'Ramesh Gokhale', age: 58, gender: 'MALE', phone, symptoms: 'Cough' },
  });
  const doctors = (await service().call('GET', '/queue/doctors', { token: desk.token })).body as { id: string; name: string }[];
  const mehta = doctors.find((d) => /Mehta/.test(d.name))!;
  expect((await service().call('POST', '/queue/add', { token: desk.token, body: { patientId: created.body.id, symptoms: 'Cough', doctorId: mehta.id } })).status).toBe(201);
  expect((await service().call('POST', '/queue/next', { token: doctor.token, body: {} })).status).toBe(200);
  const saved = await service().call('POST', '/consultations', {
    token: doctor.token,
    body: { patientId: created.body.id, diagnosis: 'Acute bronchitis', consultationFee: 650, medicines: [] },
  });
  expect(saved.status).toBeLessThan(300);
  const id = (saved.body as { id: string }).id;
  expect((await service().call('POST', `/consultations/${id}/collect-payment`, { token: desk.token, body: { method: 'cash' } })).status).toBe(200);
}

test("a visit saved today shows in the doctor's figures and every chart draws", async ({ browser }) => {
  test.setTimeout(60_000);
  await aVisitToday('9765400021');
  const { page, problems, context } = await openSignedIn(browser, service(), demo.doctor, '/doctor/analytics');
  await expect(page.getByRole('heading', { name: 'Analytics' })).toBeVisible();
  await expect(page.getByRole('group', { name: 'Total Revenue' })).toContainText('₹650');
  await expect(page.getByRole('group', { name: 'Total Patients' })).toContainText('1');
  await expect(page.getByRole('group', { name: 'Consultations' })).toContainText('1');
  await expect(page.getByRole('group', { name: 'Avg Fee' })).toContainText('₹650');
  for (const title of CHARTS) await expect(page.getByRole('heading', { name: title })).toBeVisible();
  await expect(page.locator('.recharts-wrapper')).toHaveCount(6);
  await expect(page.getByText('Peak hours:')).toBeVisible();

  // Thirty days bring the seeded visits of the past weeks in.
  await page.getByRole('button', { name: 'Last 30 Days' }).click();
  await expect(page.getByRole('button', { name: 'Last 30 Days' })).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('.recharts-wrapper')).toHaveCount(6);
  await page.screenshot({ path: `${shots}/doctor-analytics-1280.png`, fullPage: true });
  expect(problems).toEqual([]);
  await context.close();
});

test("the clinic's analytics show every doctor's visits in its sections", async ({ browser }) => {
  await aVisitToday('9765400022');
  // The clinic's revenue today is the desk's takings of the day, to the rupee.
  const desk = await service().login(demo.staff);
  const takings = (await service().call('GET', '/consultations/payments/summary', { token: desk.token })).body as { totalCollected: number };
  expect(takings.totalCollected).toBeGreaterThanOrEqual(650);
  const { page, problems, context } = await openSignedIn(browser, service(), demo.admin, '/admin/analytics');
  await expect(page.getByRole('heading', { name: 'Organization Analytics' })).toBeVisible();
  await expect(page.getByRole('group', { name: 'Total Revenue' })).toHaveText(`Total Revenue₹${takings.totalCollected.toLocaleString('en-IN')}`);
  for (const title of CHARTS) await expect(page.getByRole('heading', { name: title })).toBeVisible();
  await expect(page.locator('.recharts-wrapper')).toHaveCount(6);
  await page.getByRole('button', { name: 'Last 30 Days' }).click();
  await expect(page.getByRole('button', { name: 'Last 30 Days' })).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('.recharts-wrapper')).toHaveCount(6);
  await page.screenshot({ path: `${shots}/admin-analytics-1280.png`, fullPage: true });
  expect(problems).toEqual([]);
  await context.close();
});
