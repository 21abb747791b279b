// The administrator's dashboard over the demo clinic's generated history: the tiles show what
// the service answers, the credit card leads to the credits page, and a check-in at the desk
// reaches the live queue on "Refresh".
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService({ seedHistory: true });

const rupees = (n: number) => `₹${new Intl.NumberFormat('en-IN', { maximumFractionDigits: 2 }).format(n)}`;
const grouped = (n: number) => new Intl.NumberFormat('en-IN', { maximumFractionDigits: 1 }).format(n);

test('the tiles, the credit card and a new check-in on Refresh', async ({ browser }) => {
  test.setTimeout(60_000);
  const admin = await service().login(demo.admin);
  const answer = await service().call('GET', '/analytics/admin-dashboard', { token: admin.token });
  expect(answer.status).toBe(200);
  const { stats } = answer.body;
  const balance = (await service().call('GET', '/whatsapp-credits/balance', { token: admin.token })).body;

  const { page, problems, context } = await openSignedIn(browser, service(), demo.admin, '/admin/dashboard');
  await expect(page.getByRole('heading', { name: 'Clinic Dashboard' })).toBeVisible();
  await expect(page.getByRole('group', { name: 'Patients Today' })).toContainText(grouped(stats.todayPatients));
  await expect(page.getByRole('group', { name: 'In Queue Now' })).toContainText(String(stats.inQueueCount));
  await expect(page.getByRole('group', { name: 'Revenue Today' })).toContainText(rupees(stats.todayRevenue));
  await expect(page.getByRole('group', { name: 'Avg Wait Time' })).toContainText(`${grouped(stats.avgWaitMinutes)} min`);
  await expect(page.getByRole('group', { name: 'Consultations' })).toContainText(grouped(stats.todayConsultations));
  // A year and a half of history: yesterday was a working day unless it was the Sunday off.
  expect(answer.body.weeklyTrend).toHaveLength(7);
  expect(answer.body.weeklyTrend.filter((d: { patients: number }) => d.patients > 0).length).toBeGreaterThanOrEqual(5);

  const card = page.getByRole('region', { name: 'WhatsApp credits' });
  await expect(card).toContainText(`WhatsApp Credits: ${grouped(balance.total)} (${grouped(balance.free)} free + ${grouped(balance.paid)} paid)`);
  await expect(card.getByRole('link', { name: 'Manage' })).toHaveAttribute('href', '/admin/whatsapp-credits');
  await expect(page.locator('.recharts-bar-rectangle').first()).toBeVisible();
  await page.screenshot({ path: `${shots}/admin-dashboard.png`, fullPage: true });

  // The desk checks a patient in for Dr. Iyer.
  const desk = await service().login(demo.staff);
  const doctors = (await service().call('GET', '/queue/doctors', { token: desk.token })).body as { id: string; name: string }[];
  const iyer = doctors.find((d) => /Iyer/.test(d.name))!;
  const created = await service().call('POST', '/patients', { token: desk.token, body: { name: 'Sakshi Walimbe', age: 29, gender: 'FEMALE', phone: '9822011223', symptoms: 'Headache' } });
  const added = await service().call('POST', '/queue/add', { token: desk.token, body: { patientId: created.body.id, symptoms: 'Headache', doctorId: iyer.id } });
  expect(added.status).toBe(201);

  // Nothing moves until Refresh: the page does not poll.
  await expect(page.getByRole('row', { name: /Sakshi Walimbe/ })).toHaveCount(0);
  await page.getByRole('button', { name: 'Refresh' }).click();
  await expect(page.getByRole('group', { name: 'In Queue Now' })).toContainText(String(stats.inQueueCount + 1));
  const row = page.getByRole('row', { name: /Sakshi Walimbe/ });
  await expect(row).toContainText(/T-\d{3}/);
  await expect(row).toContainText('Dr. Priya Iyer');
  await expect(row).toContainText('Waiting');
  await page.screenshot({ path: `${shots}/admin-dashboard-refreshed.png`, fullPage: true });
  expect(problems).toEqual([]);
  await context.close();
});
