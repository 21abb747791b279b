import { expect, ownService, shots, test } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo } from '../support/service';

const service = ownService();

test('a doctor writes to support, an agent answers on the desk, and the doctor reads the answer', async ({ browser }) => {
  test.setTimeout(90_000);
  const doctor = await openSignedIn(browser, service(), demo.doctor, '/doctor/dashboard');
  await doctor.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Contact Support' }).click();
  const dialog = doctor.page.getByRole('dialog', { name: 'Contact Support' });
  await dialog.getByLabel('Subject').fill('Token printer stopped');
  await dialog.getByLabel('Category').selectOption('bug');
  await dialog.getByLabel('Message').fill('The token slips do not print.\nSince 10 am.');
  await dialog.getByRole('button', { name: 'Send Ticket' }).click();
  await expect(dialog.getByRole('status')).toContainText('Your ticket has been sent');
  await doctor.page.screenshot({ path: `${shots}/support-contact.png` });
  await dialog.getByRole('button', { name: 'Close' }).click();

  const agent = await openSignedIn(browser, service(), demo.support, '/support/dashboard');
  await expect(agent.page.getByRole('heading', { name: 'Support Dashboard' })).toBeVisible();
  const row = agent.page.getByRole('row', { name: /Token printer stopped/ });
  await expect(row).toBeVisible();
  await expect(row.getByText('AI', { exact: true })).toBeVisible();
  await agent.page.screenshot({ path: `${shots}/support-dashboard.png`, fullPage: true });
  await row.getByRole('button', { name: /Token printer stopped/ }).click();
  await expect(agent.page.getByRole('heading', { name: 'AI Triage Summary' })).toBeVisible();
  await agent.page.getByRole('button', { name: 'Assign to Me' }).click();
  await expect(agent.page.getByText('Assigned to:')).toBeVisible();
  await expect(agent.page.getByRole('button', { name: 'Assign to Me' })).toBeHidden();
  await agent.page.getByLabel('Reply').fill('Please switch the printer off and on again.');
  await agent.page.getByRole('button', { name: 'Reply' }).click();
  await expect(agent.page.getByText('Please switch the printer off and on again.')).toBeVisible();
  await expect(agent.page.getByText('Since 10 am.')).toBeVisible();
  await agent.page.screenshot({ path: `${shots}/support-ticket.png`, fullPage: true });
  expect((await service().waitForMail(demo.doctor)).subject).toBe('Reply to your support ticket');

  await doctor.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Contact Support' }).click();
  await dialog.getByRole('tab', { name: 'My tickets' }).click();
  await dialog.getByRole('button', { name: /Token printer stopped/ }).click();
  await expect(dialog.getByText('Please switch the printer off and on again.')).toBeVisible();
  await doctor.page.screenshot({ path: `${shots}/support-my-tickets.png` });

  expect(doctor.problems).toEqual([]);
  expect(agent.problems).toEqual([]);
  await doctor.context.close();
  await agent.context.close();
});
