// The network layer's defences, over real sockets: caps answer 503 rather than hang, foreign
// Host names get 421, and a hub client sending a malformed message is closed and forgotten.
import { test, expect } from '@playwright/test';
import http from 'node:http';
import net from 'node:net';
import WebSocket from 'ws';
import { demo, demoPassword, startService, type ServiceInstance } from '../support/service';

let service: ServiceInstance;

test.beforeAll(async () => {
  service = await startService({ extraArgs: ['--max-connections', '16'] });
});
test.afterAll(async () => {
  await service?.dispose();
});

function get(path: string, host: string): Promise<number> {
  return new Promise((resolve, reject) => {
    // A fresh connection each time (agent: false), never one kept alive from earlier calls.
    const req = http.request({ host: '127.0.0.1', port: service.port, path, headers: { host }, agent: false }, (res) => {
      res.resume();
      resolve(res.statusCode ?? 0);
    });
    req.on('error', reject);
    req.end();
  });
}

test('only known host names are answered', async () => {
  const cases: [string, number][] = [
    [`127.0.0.1:${service.port}`, 200],
    [`localhost:${service.port}`, 200],
    [`rebound.attacker.example:${service.port}`, 421],
  ];
  for (const [host, status] of cases) {
    expect(await get('/api/health', host), host).toBe(status);
    expect(await get('/', host), host).toBe(status === 200 ? 200 : 421);
  }
});

test('past the connection cap the answer is 503 at once, and service resumes after', async () => {
  const idle: net.Socket[] = [];
  for (let i = 0; i < 16; i++) {
    const s = net.connect(service.port, '127.0.0.1');
    await new Promise((r) => s.once('connect', r));
    idle.push(s);
  }
  // Let the service count them before asking.
  await new Promise((r) => setTimeout(r, 200));
  const started = Date.now();
  expect(await get('/api/health', `127.0.0.1:${service.port}`)).toBe(503);
  expect(Date.now() - started).toBeLessThan(2000);
  for (const s of idle) s.destroy();
  await expect.poll(() => get('/api/health', `127.0.0.1:${service.port}`)).toBe(200);
});

test('a malformed hub message closes that connection with a SignalR close and frees it', async () => {
  const { token } = await service.login(demo.doctor);
  const { url, accessToken } = (await service.call('GET', '/signalr/negotiate', { token })).body;
  const ws = new WebSocket(`${url.replace(/^http/, 'ws')}?access_token=${encodeURIComponent(accessToken)}`);
  const frames: string[] = [];
  ws.on('message', (m) => frames.push(String(m)));
  await new Promise((r) => ws.once('open', r));
  ws.send('{"protocol":"json","version":1}\x1e');
  await expect.poll(async () => (await service.call('GET', '/test/stats')).body.hubConnections).toBe(1);
  ws.send('{"type":1,"invocationId":"1","target":5}\x1e');
  await new Promise((r) => ws.once('close', r));
  const close = JSON.parse(frames.at(-1)!.replace('\x1e', ''));
  expect(close).toMatchObject({ type: 7 });
  expect(typeof close.error).toBe('string');
  expect((await service.call('GET', '/test/stats')).body.hubConnections).toBe(0);
});

// The kiosk's public doors: a phone needs no token and the organisation id is printed on every
// prescription, so each door is limited, and a screen that stops reading cannot make the service
// hold an unbounded backlog for it.
test.describe('kiosk', () => {
  test.beforeAll(async () => {
    const admin = await service.login(demo.admin);
    expect((await service.call('PATCH', '/clinic/profile', { token: admin.token, body: { kioskEnabled: true } })).status).toBe(200);
  });

  test('a flood of phone registrations from one address stops at ten with 429 and Retry-After', async () => {
    const { user } = await service.login(demo.staff);
    const register = (i: number) =>
      service.call('POST', `/kiosk/${user.orgId}/register?ref=qr`, {
        body: { name: `Flood ${i}`, age: 30, gender: 'MALE', phone: `98100${String(i).padStart(5, '0')}`, symptoms: 'Fever', source: 'kiosk-qr' },
      });
    const statuses: number[] = [];
    for (let i = 0; i < 12; i++) statuses.push((await register(i)).status);
    expect(statuses).toEqual([...Array(10).fill(201), 429, 429]);
    const refused = await register(99);
    expect(refused.status).toBe(429);
    expect(Number(refused.headers.get('retry-after'))).toBeGreaterThan(0);
    expect(refused.body.error).toMatch(/^Too many registrations from this network\. Please wait .+ or register at the front desk\.$/);
    // The desk is not a phone: it still registers.
    const desk = await service.call('POST', '/patients', {
      token: (await service.login(demo.staff)).token,
      body: { name: 'Desk Walk-in', age: 40, gender: 'FEMALE', phone: '9810099999' },
    });
    expect(desk.status).toBe(201);
  });

  test('a stream that stops reading is closed past its backlog, and the service carries on', async () => {
    const kiosk = await service.call('POST', '/kiosk/login', { body: { email: demo.staff, password: demoPassword } });
    expect(kiosk.status).toBe(200);
    const { user } = await service.login(demo.staff);
    const res = await new Promise<http.IncomingMessage>((resolve, reject) => {
      const req = http.get(
        { host: '127.0.0.1', port: service.port, path: `/api/kiosk/${kiosk.body.orgId}/events?token=${encodeURIComponent(kiosk.body.token)}`, agent: false },
        resolve,
      );
      req.on('error', reject);
    });
    expect(res.statusCode).toBe(200);
    res.pause();
    let ended = false;
    res.on('close', () => (ended = true));
    res.on('error', () => (ended = true));
    await expect.poll(async () => (await service.call('GET', '/test/stats')).body.kioskStreams).toBe(1);
    // 40 events of 512 KB: far more than the loopback socket's buffers and the 8 MB backlog.
    const pad = 'x'.repeat(512 * 1024);
    for (let i = 0; i < 40; i++) await service.publish(`clinic:${user.clinicId}`, 'clinicUpdated', { name: pad, i });
    await expect.poll(async () => (await service.call('GET', '/test/stats')).body.kioskStreams, { timeout: 5000 }).toBe(0);
    res.resume();
    await expect.poll(() => ended).toBe(true);
    expect((await service.call('GET', '/health')).status).toBe(200);
  });
});
