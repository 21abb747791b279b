// The kiosk event stream with an EventSource client.
import { test, expect } from '@playwright/test';
import { EventSource } from 'eventsource';
import { demo, demoPassword, startService, type ServiceInstance } from '../support/service';

let service: ServiceInstance;
test.beforeAll(async () => {
  service = await startService({ keepAlive: 1 });
});
test.afterAll(async () => {
  await service.dispose();
});

async function kioskToken(email: string) {
  const res = await service.call('POST', '/kiosk/login', { body: { email, password: demoPassword } });
  expect(res.status).toBe(200);
  return res.body as { token: string; orgId: string };
}

test('named events of the kiosk\'s clinic arrive on the stream', async () => {
  const kiosk = await kioskToken(demo.staff);
  const { user } = await service.login(demo.doctor);
  const url = `${service.apiUrl}/kiosk/${kiosk.orgId}/events?token=${encodeURIComponent(kiosk.token)}`;
  const source = new EventSource(url);
  try {
    await new Promise<void>((resolve, reject) => {
      source.onopen = () => resolve();
      source.onerror = (e) => reject(new Error(`stream failed: ${e.code}`));
    });
    const called = new Promise<unknown>((resolve) =>
      source.addEventListener('patientCalled', (e) => resolve(JSON.parse(e.data))),
    );
    const queue = new Promise<unknown>((resolve) =>
      source.addEventListener('queueUpdated', (e) => resolve(JSON.parse(e.data))),
    );
    // One publish for the clinic reaches the kiosk of that clinic.
    await service.publish(`clinic:${user.clinicId}`, 'patientCalled', { tokenNumber: 14, patientName: 'Ravi' });
    await service.publish(`clinic:${user.clinicId}`, 'queueUpdated', [{ tokenNumber: 15, status: 'WAITING' }]);
    expect(await called).toEqual({ tokenNumber: 14, patientName: 'Ravi' });
    expect(await queue).toEqual([{ tokenNumber: 15, status: 'WAITING' }]);
    expect((await service.call('GET', '/test/stats')).body.kioskStreams).toBe(1);
  } finally {
    source.close();
  }
});

test('the stream sends retry first and keep-alive comments while quiet', async () => {
  const kiosk = await kioskToken(demo.admin);
  const controller = new AbortController();
  const res = await fetch(`${service.apiUrl}/kiosk/${kiosk.orgId}/events?token=${kiosk.token}`, { signal: controller.signal });
  expect(res.status).toBe(200);
  expect(res.headers.get('content-type')).toContain('text/event-stream');
  const reader = res.body!.getReader();
  let text = '';
  const deadline = Date.now() + 5000;
  while (!text.includes(': keep-alive') && Date.now() < deadline) {
    const { value, done } = await reader.read();
    if (done) break;
    text += new TextDecoder().decode(value);
  }
  controller.abort();
  expect(text.startsWith('retry: ')).toBe(true);
  expect(text).toContain(': keep-alive\n\n');
});

test("a token of another organisation, or none, is refused", async () => {
  const other = await service.call('POST', '/test/tenants', {
    body: { name: 'Lakeview Clinic', email: 'staff@lakeview.test', role: 'staff' },
  });
  const mine = await kioskToken(demo.staff);
  const refused = await fetch(`${service.apiUrl}/kiosk/${other.body.orgId}/events?token=${mine.token}`);
  expect(refused.status).toBe(403);
  expect((await refused.json()).error).toBeTruthy();
  expect((await fetch(`${service.apiUrl}/kiosk/${mine.orgId}/events`)).status).toBe(401);
  expect((await fetch(`${service.apiUrl}/kiosk/${mine.orgId}/events?token=garbage`)).status).toBe(401);

  const source = new EventSource(`${service.apiUrl}/kiosk/${other.body.orgId}/events?token=${mine.token}`);
  const code = await new Promise<number | undefined>((resolve) => (source.onerror = (e) => resolve(e.code)));
  source.close();
  expect(code).toBe(403);
  // A clinic user without a kiosk-capable role cannot activate a kiosk.
  expect((await service.call('POST', '/kiosk/login', { body: { email: demo.rep, password: demoPassword } })).status).toBe(403);
});
