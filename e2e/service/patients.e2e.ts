// Report uploads over real HTTP: file bodies may exceed the ordinary request limit, other
// requests may not.
import { test, expect } from '@playwright/test';
import { demo, startService, type ServiceInstance } from '../support/service';

let service: ServiceInstance;

test.beforeAll(async () => {
  service = await startService();
});
test.afterAll(async () => {
  await service.dispose();
});

test('a report of a few megabytes is stored and served back; oversized bodies are refused', async () => {
  const { token } = await service.login(demo.staff);
  const created = await service.call('POST', '/patients', {
    token,
    body: { name: 'Meena Kulkarni', age: 40, gender: 'FEMALE', phone: '9822000001', symptoms: 'Back pain' },
  });
  expect(created.status).toBe(201);
  const patientId = created.body.id as string;

  const pdf = Buffer.concat([Buffer.from('%PDF-1.4\n'), Buffer.alloc(3 * 1024 * 1024, 0x20)]);
  const form = new FormData();
  form.append('file', new Blob([pdf], { type: 'application/pdf' }), 'mri.pdf');
  const upload = await fetch(`${service.apiUrl}/reports/${patientId}`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}` },
    body: form,
  });
  expect(upload.status).toBe(201);
  const report = await upload.json();
  const served = await fetch(report.blobUrl);
  expect(served.status).toBe(200);
  expect(served.headers.get('content-type')).toBe('application/pdf');
  expect(Buffer.from(await served.arrayBuffer()).equals(pdf)).toBe(true);

  const tooBig = new FormData();
  tooBig.append('file', new Blob([Buffer.alloc(12 * 1024 * 1024)], { type: 'application/pdf' }), 'huge.pdf');
  const refused = await fetch(`${service.apiUrl}/reports/${patientId}`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}` },
    body: tooBig,
  });
  expect(refused.status).toBe(413);

  const bigJson = await service.call('POST', '/patients', { token, body: { name: 'x'.repeat(2 * 1024 * 1024) } });
  expect(bigJson.status).toBe(413);
});
