// The doctor calls the next patient while the front desk's board is open: the waiting room
// hears the call once, though both the event and the next poll report it.
import { mkdirSync } from 'node:fs';
import type { Browser } from '@playwright/test';
import { test, expect } from '../fixtures';
import { demo, startService, type ServiceInstance } from '../support/service';

let service: ServiceInstance;
const shots = 'test-results/screenshots';

test.beforeAll(async () => {
  service = await startService();
  mkdirSync(shots, { recursive: true });
});
test.afterAll(async () => {
  await service?.dispose();
});

async function deskPage(browser: Browser, muted = false) {
  const { token, user } = await service.login(demo.staff);
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await context.addInitScript(
    ([t, u, m]) => {
      if (!localStorage.getItem('token')) {
        localStorage.setItem('token', t);
        localStorage.setItem('user', u);
        if (m === 'true') localStorage.setItem('announcement_muted', 'true');
      }
      // Records what would be spoken instead of speaking it.
      const spoken: string[] = [];
      (window as unknown as { spoken: string[] }).spoken = spoken;
      const stand = {
        speak(u: SpeechSynthesisUtterance) {
          if (u.text) spoken.push(u.text);
          setTimeout(() => u.onend?.(new Event('end') as SpeechSynthesisEvent), 10);
        },
        cancel() {},
        getVoices: () => [],
        addEventListener() {},
        removeEventListener() {},
      };
      Object.defineProperty(window, 'speechSynthesis', { value: stand, configurable: true });
    },
    [token, JSON.stringify(user), String(muted)],
  );
  const page = await context.newPage();
  return { context, page, spoken: () => page.evaluate(() => (window as unknown as { spoken: string[] }).spoken) };
}

async function queuePatient(deskToken: string, name: string, phone: string) {
  const created = await service.call('POST', '/patients', { token: deskToken, body: { name, age: 30, gender: 'FEMALE', phone, symptoms: 'Cough' } });
  expect(created.status).toBeLessThan(300);
  const doctors = await service.call('GET', '/queue/doctors', { token: deskToken });
  const doctor = (doctors.body as { id: string; name: string }[]).find((d) => /Mehta/.test(d.name))!;
  const added = await service.call('POST', '/queue/add', {
    token: deskToken,
    body: { patientId: created.body.id, symptoms: 'Cough', doctorId: doctor.id, doctorName: doctor.name },
  });
  expect(added.status).toBeLessThan(300);
}

test('a call is spoken once on the staff dashboard; the opening queue is silent', async ({ browser }) => {
  const desk = await service.login(demo.staff);
  const doctor = await service.login(demo.doctor);
  await queuePatient(desk.token, 'Asha Patil', '9811111111');
  await queuePatient(desk.token, 'Vikram Shah', '9822222222');
  await service.call('POST', '/queue/next', { token: doctor.token });

  const { page, spoken, context } = await deskPage(browser);
  await page.goto(`${service.baseUrl}/staff/dashboard`);
  await expect(page.getByText('Consulting now')).toBeVisible();
  await expect(page.getByText('Vikram Shah')).toBeVisible();
  await page.screenshot({ path: `${shots}/staff-dashboard-1280.png`, fullPage: true });
  await page.mouse.click(5, 5);
  await page.waitForTimeout(11_000);
  expect(await spoken()).toEqual([]);

  await service.call('POST', '/queue/next', { token: doctor.token });
  await expect(page.getByText('#2 Vikram Shah')).toBeVisible();
  await page.waitForTimeout(11_000);
  const said = await spoken();
  expect(said).toHaveLength(1);
  expect(said[0]).toContain('2');
  await context.close();
});
