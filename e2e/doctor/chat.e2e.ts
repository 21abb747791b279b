// The clinic chat between the doctor and the front desk: typing, seen marks, each message shown
// once and in order on both sides, and the history still there after a reload.
import type { Browser, Page } from '@playwright/test';
import { test, expect, ownService, shots } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

const openAs = (browser: Browser, email: string, path: string) => openSignedIn(browser, service(), email, path);

const bubbles = (page: Page) => page.getByTestId('chat-message');
const texts = async (page: Page) => (await bubbles(page).locator('p.whitespace-pre-wrap').allTextContents()).map((t) => t.trim());

test('the doctor and the front desk exchange messages with typing and seen marks', async ({ browser }) => {
  test.setTimeout(90_000);
  const doctor = await openAs(browser, demo.doctor, '/doctor/dashboard');
  const desk = await openAs(browser, demo.staff, '/staff/dashboard');

  await doctor.page.getByRole('button', { name: 'Chat with Staff' }).click();
  const doctorChat = doctor.page.getByRole('dialog', { name: 'Chat with Staff' });
  await expect(doctorChat.getByText('No messages yet')).toBeVisible();
  await desk.page.getByRole('button', { name: 'Chat with Doctor' }).click();
  const deskChat = desk.page.getByRole('dialog', { name: 'Chat with Doctor' });
  await expect(deskChat.getByText('Start a conversation!')).toBeVisible();
  // Each side waits for the hub, so the typing signal and the seen mark travel live.
  await expect(doctorChat.getByText('Polling')).toHaveCount(0);
  await expect(deskChat.getByText('Polling')).toHaveCount(0);

  const doctorInput = doctorChat.getByLabel('Message', { exact: true });
  await doctorInput.pressSequentially('Please send <b>Mr. Rao</b>');
  await expect(deskChat.getByTestId('chat-status')).toHaveText('Rohan typing...');
  await expect(deskChat.getByTestId('chat-typing')).toBeVisible();
  await doctorInput.press('Enter');

  await expect(bubbles(desk.page)).toHaveCount(1);
  expect(await texts(desk.page)).toEqual(['Please send <b>Mr. Rao</b>']);
  await expect(deskChat.getByText('Rohan Mehta')).toBeVisible();
  await expect(deskChat.getByTestId('chat-typing')).toHaveCount(0);
  // The desk's window is open, so the message is seen and the doctor gets the double tick.
  await expect(doctorChat.getByTestId('chat-seen')).toHaveCount(1);

  await deskChat.getByRole('button', { name: 'On my way' }).click();
  await deskChat.getByLabel('Message', { exact: true }).fill('Two more waiting');
  await deskChat.getByLabel('Message', { exact: true }).press('Enter');
  await expect(bubbles(doctor.page)).toHaveCount(3);
  expect(await texts(doctor.page)).toEqual(['Please send <b>Mr. Rao</b>', 'On my way', 'Two more waiting']);
  await expect(deskChat.getByTestId('chat-seen')).toHaveCount(2);
  expect(await texts(desk.page)).toEqual(['Please send <b>Mr. Rao</b>', 'On my way', 'Two more waiting']);

  // Past the next poll nothing is doubled.
  await doctor.page.waitForTimeout(5_500);
  await expect(bubbles(doctor.page)).toHaveCount(3);
  await expect(bubbles(desk.page)).toHaveCount(3);

  await doctor.page.screenshot({ path: `${shots}/chat-doctor.png` });
  await desk.page.screenshot({ path: `${shots}/chat-desk.png` });

  await doctor.page.reload();
  await doctor.page.getByRole('button', { name: 'Chat with Staff' }).click();
  await expect(bubbles(doctor.page)).toHaveCount(3);
  expect(await texts(doctor.page)).toEqual(['Please send <b>Mr. Rao</b>', 'On my way', 'Two more waiting']);
  await expect(doctor.page.getByTestId('chat-seen')).toHaveCount(1);

  expect(doctor.problems).toEqual([]);
  expect(desk.problems).toEqual([]);
  await doctor.context.close();
  await desk.context.close();
});
