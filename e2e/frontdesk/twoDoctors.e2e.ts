// Two doctors and a front desk on one clinic day: a patient registered for no particular doctor
// is the caller's alone once called, and calls made a moment apart are both spoken at the desk,
// each once and in order, though the first is still being spoken when the second arrives.
import type { Browser, Page } from '@playwright/test';
import { test, expect, watchPage, ownService } from '../fixtures';
import { storeSignIn } from '../support/signedIn';
import { demo } from '../support/service';
import { recordSpeech, spokenOn } from '../support/speech';

const service = ownService();

/** A page signed in as `email`, with speech recorded; each utterance lasts `speakMs`. */
async function openAs(browser: Browser, email: string, path: string, speakMs = 10) {
  const { token, user } = await service().login(email);
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await storeSignIn(context, token, user);
  await recordSpeech(context, speakMs);
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, `${email} `);
  const handshake = page.waitForEvent('websocket').then((ws) => ws.waitForEvent('framereceived'));
  await page.goto(`${service().baseUrl}${path}`);
  await handshake;
  return { context, page, problems, spoken: spokenOn(page) };
}

/** Registers a patient for no particular doctor. */
async function queueUnassigned(deskToken: string, name: string, phone: string) {
  const created = await service().call('POST', '/patients', { token: deskToken, body: { name, age: 41, gender: 'MALE', phone, symptoms: 'Fever' } });
  expect(created.status).toBeLessThan(300);
  const added = await service().call('POST', '/queue/add', { token: deskToken, body: { patientId: created.body.id, symptoms: 'Fever' } });
  expect(added.status).toBeLessThan(300);
}

const currentCard = (page: Page) => page.getByText(/Current Patient — Token #/);

test('a patient for no particular doctor leaves the other doctor\'s dashboard once called', async ({ browser }) => {
  const desk = await service().login(demo.staff);
  const iyer = await service().login(demo.doctor2);
  await queueUnassigned(desk.token, 'Sunil Gaikwad', '9700000001');

  const mehta = await openAs(browser, demo.doctor, '/doctor/dashboard');
  await expect(mehta.page.getByText('Sunil Gaikwad')).toBeVisible();
  expect((await service().call('POST', '/queue/next', { token: iyer.token })).status).toBe(200);

  // Pushed at once: the patient is Dr. Iyer's now, neither current nor waiting for Dr. Mehta.
  await expect(mehta.page.getByText('Sunil Gaikwad')).toHaveCount(0);
  await expect(currentCard(mehta.page)).toHaveCount(0);
  await expect(mehta.page.getByRole('button', { name: 'Not Here' })).toHaveCount(0);
  // And it stays so after the next read.
  await mehta.page.waitForTimeout(11_000);
  await expect(currentCard(mehta.page)).toHaveCount(0);
  expect(mehta.problems).toEqual([]);
  await mehta.context.close();
});

test('two doctors calling a second apart are both spoken at the desk, each once, in order', async ({ browser }) => {
  test.setTimeout(60_000);
  const desk = await service().login(demo.staff);
  const mehta = await service().login(demo.doctor);
  const iyer = await service().login(demo.doctor2);
  await queueUnassigned(desk.token, 'Kavita Deshmukh', '9700000002');
  await queueUnassigned(desk.token, 'Rahul Bhosale', '9700000003');

  // Each announcement takes 3 s, so the second call arrives while the first is spoken.
  const board = await openAs(browser, demo.staff, '/staff/dashboard', 3_000);
  await expect(board.page.getByText('Rahul Bhosale')).toBeVisible();
  await board.page.mouse.click(5, 5);
  await board.page.waitForTimeout(1_000);
  expect(await board.spoken()).toEqual([]);

  expect((await service().call('POST', '/queue/next', { token: mehta.token })).status).toBe(200);
  await board.page.waitForTimeout(500);
  expect((await service().call('POST', '/queue/next', { token: iyer.token })).status).toBe(200);

  await expect.poll(board.spoken, { timeout: 15_000 }).toHaveLength(2);
  // The following queue reads report both calls again: nothing more is spoken.
  await board.page.waitForTimeout(11_000);
  const said = await board.spoken();
  expect(said).toHaveLength(2);
  expect(said[0]).toContain('Kavita Deshmukh');
  expect(said[1]).toContain('Rahul Bhosale');
  expect(board.problems).toEqual([]);
  await board.context.close();
});
