// The network layer's defences, over real sockets: caps answer 503 rather than hang, foreign
// Host names get 421, a hub client sending a malformed message is closed and forgotten, a body
// nested deep enough to overflow a stack is refused, a flood of made-up set-up links leaves
// sign-in working, and one address cannot take every connection.
import { test, expect } from '@playwright/test';
import http from 'node:http';
import net from 'node:net';
import WebSocket from 'ws';
import { demo, demoPassword, startService, type ServiceInstance } from '../support/service';

let service: ServiceInstance;

test.beforeAll(async () => {
  // The hashing budget as shipped (the other tests' services get a larger one).
  service = await startService({ extraArgs: ['--max-connections', '16', '--max-hashing-per-minute', '60'] });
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

// A request to the service from a chosen loopback address (127.0.0.2 stands for another machine).
function request(
  port: number,
  options: { method?: string; path: string; body?: string; token?: string; from?: string; agent?: http.Agent },
): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const headers: Record<string, string> = { host: `127.0.0.1:${port}` };
    if (options.body !== undefined) headers['content-type'] = 'application/json';
    if (options.token) headers.authorization = `Bearer ${options.token}`;
    const req = http.request(
      { host: '127.0.0.1', port, method: options.method ?? 'GET', path: options.path, headers, localAddress: options.from, agent: options.agent ?? false },
      (res) => {
        let body = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (body += d));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
      },
    );
    req.on('error', reject);
    req.end(options.body);
  });
}

test('a body nested 300,000 deep is refused with 400, and the service lives on', async () => {
  const { token } = await service.login(demo.doctor);
  const deep = '{"tourState":' + '['.repeat(300_000) + ']'.repeat(300_000) + '}';
  expect(deep.length).toBeGreaterThan(600_000);
  const res = await request(service.port, { method: 'PATCH', path: '/api/users/me/preferences', body: deep, token });
  expect(res.status).toBe(400);
  expect(JSON.parse(res.body).error).toBe('Request body is nested too deeply');
  expect((await request(service.port, { path: '/api/health' })).status).toBe(200);
});

test('a flood of made-up set-up links from one address leaves sign-in working for everyone else', async () => {
  // 200 requests at 50 a second from another address; sign-ins from here meanwhile.
  const agent = new http.Agent({ keepAlive: true, maxSockets: 4 });
  const outcomes: Record<number, number> = {};
  const flood = (async () => {
    for (let i = 0; i < 200; i++) {
      const started = Date.now();
      const res = await request(service.port, {
        method: 'POST', path: '/api/auth/setup-account', from: '127.0.0.2', agent,
        body: JSON.stringify({ token: `made-up-${i}`, password: 'Guess@2027x' }),
      });
      outcomes[res.status] = (outcomes[res.status] ?? 0) + 1;
      await new Promise((r) => setTimeout(r, Math.max(0, 20 - (Date.now() - started))));
    }
  })();
  const signIns: number[] = [];
  await new Promise((r) => setTimeout(r, 500));
  for (let i = 0; i < 3; i++) {
    const started = Date.now();
    const res = await request(service.port, { method: 'POST', path: '/api/auth/login', body: JSON.stringify({ identifier: demo.staff, password: 'Demo@1234' }) });
    expect(res.status, res.body).toBe(200);
    signIns.push(Date.now() - started);
    await new Promise((r) => setTimeout(r, 500));
  }
  await flood;
  agent.destroy();
  expect(Math.max(...signIns)).toBeLessThan(2000);
  // Made-up links are refused without hashing; past the address's budget they wait.
  expect(outcomes[503] ?? 0).toBe(0);
  expect(outcomes[400]).toBeGreaterThan(0);
  expect(outcomes[429]).toBeGreaterThan(0);
  expect((outcomes[400] ?? 0) + (outcomes[429] ?? 0)).toBe(200);
});

test.describe('connections per address', () => {
  let crowded: ServiceInstance;
  test.beforeAll(async () => {
    crowded = await startService({ extraArgs: ['--max-connections-per-address', '8'] });
  });
  test.afterAll(async () => {
    await crowded?.dispose();
  });

  test('one address holds at most its share of connections; others are still served', async () => {
    const idle: net.Socket[] = [];
    for (let i = 0; i < 8; i++) {
      const s = net.connect({ port: crowded.port, host: '127.0.0.1' });
      await new Promise((r) => s.once('connect', r));
      idle.push(s);
    }
    await new Promise((r) => setTimeout(r, 200));
    const refused = await request(crowded.port, { path: '/api/health' });
    expect(refused.status).toBe(429);
    expect(JSON.parse(refused.body).error).toMatch(/Too many connections/);
    expect((await request(crowded.port, { path: '/api/health', from: '127.0.0.2' })).status).toBe(200);
    for (const s of idle) s.destroy();
    await expect.poll(async () => (await request(crowded.port, { path: '/api/health' })).status).toBe(200);
  });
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
