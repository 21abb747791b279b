// The clinical assistant end to end: opening a consultation fills the form with the assistant's
// proposal, the chat answers with a Markdown table, a refused chat call becomes a red message,
// and the conversation and the suggestion's confidence are saved with the consultation.
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

async function registerForMehta(name: string, phone: string, symptoms: string) {
  const desk = await service().login(demo.staff);
  const created = await service().call('POST', '/patients', { token: desk.token, body: { name, age: 52, gender: 'MALE', phone, symptoms } });
  const doctors = (await service().call('GET', '/queue/doctors', { token: desk.token })).body as { id: string; name: string }[];
  const doctor = doctors.find((d) => /Mehta/.test(d.name))!;
  const added = await service().call('POST', '/queue/add', { token: desk.token, body: { patientId: created.body.id, symptoms, doctorId: doctor.id } });
  expect(added.status).toBe(201);
  return created.body.id as string;
}

test('the suggestion fills the form on opening and the chat answers with a table', async ({ browser }) => {
  test.setTimeout(90_000);
  const patientId = await registerForMehta('Ramesh Gokhale', '9765400021', 'Fever, body pain');
  const doctor = await openSignedIn(browser, service(), demo.doctor, `/doctor/consultation/${patientId}`);
  const { page } = doctor;
  await expect(page.getByRole('heading', { name: 'Ramesh Gokhale' })).toBeVisible();

  await expect(page.getByLabel('Diagnosis', { exact: true })).toHaveValue('Viral fever');
  await expect(page.getByLabel('Medicine 1 name')).toHaveValue('Paracetamol Tablet');
  await expect(page.getByLabel('Advice for Patient')).toHaveValue(/Drink plenty of fluids/);
  await expect(page.getByText('AI Confidence:')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Regenerate', exact: true })).toBeEnabled();
  await expect(page.getByText('AI suggestions are advisory only. You bear full responsibility for all medical decisions.')).toBeVisible();
  await page.screenshot({ path: `${shots}/assistant-suggestion-1280.png` });

  await page.getByRole('button', { name: 'Open AI assistant' }).click();
  await page.getByRole('button', { name: /What could be causing fever\?/ }).click();
  const reply = page.getByTestId('assistant-reply').first();
  await expect(reply.locator('table')).toBeVisible();
  await expect(reply.locator('td').first()).toHaveText('Viral fever');
  await page.screenshot({ path: `${shots}/assistant-chat-1280.png` });

  // A refused call becomes a red assistant message; the conversation goes on.
  expect((await service().call('POST', '/test/assistant', { body: { status: 429, error: 'Too many requests' } })).status).toBe(200);
  await page.getByLabel('Question for the AI assistant').fill('Side effects of Paracetamol?');
  await page.getByLabel('Question for the AI assistant').press('Enter');
  const refused = page.getByTestId('assistant-reply').nth(1);
  await expect(refused).toHaveText('Too many requests. Please wait a moment and try again.');
  await expect(refused).toHaveAttribute('data-error', 'true');
  await service().call('POST', '/test/assistant', { body: {} });

  await page.getByRole('button', { name: 'Close AI assistant', exact: true }).click();
  await page.getByRole('button', { name: 'Approve & Save Consultation' }).click();
  await expect(page.getByRole('heading', { name: 'Consultation Saved' })).toBeVisible();
  const token = (await service().login(demo.doctor)).token;
  const saved = (await service().call('GET', `/consultations/${patientId}`, { token })).body[0];
  expect(saved.diagnosis).toBe('Viral fever');
  expect(saved.aiConfidence).toBeGreaterThanOrEqual(50);
  expect(saved.aiChatHistory.map((m: { role: string }) => m.role)).toEqual(['user', 'assistant', 'user', 'assistant']);

  // The browser reports the refused call itself; nothing else went wrong.
  expect(doctor.problems).toHaveLength(1);
  expect(doctor.problems[0]).toContain('status of 429');
  await doctor.context.close();
});
