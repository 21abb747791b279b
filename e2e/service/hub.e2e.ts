// The real-time hub with the official SignalR client in Node.
import { test, expect } from '@playwright/test';
import { HubConnectionBuilder, HubConnectionState, LogLevel, type HubConnection } from '@microsoft/signalr';
import { demo, startService, type ServiceInstance } from '../support/service';

let service: ServiceInstance;
const open: HubConnection[] = [];

test.beforeAll(async () => {
  // One account holding hundreds of connections from one address is this file's load test; a
  // clinic's service keeps both far lower.
  service = await startService({ extraArgs: ['--max-live-per-identity', '1000', '--max-connections-per-address', '1000'] });
});
test.afterAll(async () => {
  await Promise.all(open.map((c) => c.stop().catch(() => undefined)));
  await service.dispose();
});

async function connect(token: string, reconnectDelays = [0, 200, 500, 1000, 2000]) {
  const negotiated = await service.call('GET', '/signalr/negotiate', { token });
  expect(negotiated.status).toBe(200);
  expect(negotiated.body.url).toBe(`${service.baseUrl}/api/hub`);
  const connection = new HubConnectionBuilder()
    .withUrl(negotiated.body.url, { accessTokenFactory: () => negotiated.body.accessToken })
    .withAutomaticReconnect(reconnectDelays)
    .configureLogging(LogLevel.None)
    .build();
  await connection.start();
  open.push(connection);
  return connection;
}

function nextEvent(connection: HubConnection, event: string, timeoutMs = 5000): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${event}`)), timeoutMs);
    const handler = (payload: unknown) => {
      clearTimeout(timer);
      connection.off(event, handler);
      resolve(payload);
    };
    connection.on(event, handler);
  });
}

test('negotiation needs a valid bearer token', async () => {
  expect((await service.call('GET', '/signalr/negotiate')).status).toBe(401);
  expect((await service.call('GET', '/signalr/negotiate', { token: 'not.a.token' })).status).toBe(401);
});

test('a published event reaches the clinic group, and only that clinic', async () => {
  const doctor = await service.login(demo.doctor);
  const other = await service.call('POST', '/test/tenants', {
    body: { name: 'Sahyadri Clinic', email: 'doctor@sahyadri.test', role: 'doctor' },
  });
  expect(other.status).toBe(201);
  const otherDoctor = await service.login('doctor@sahyadri.test');

  const mine = await connect(doctor.token);
  const theirs = await connect(otherDoctor.token);
  let leaked = false;
  theirs.on('queueUpdated', () => (leaked = true));

  const received = nextEvent(mine, 'queueUpdated');
  await service.publish(`clinic:${doctor.user.clinicId}`, 'queueUpdated', [{ tokenNumber: 7, status: 'WAITING' }]);
  expect(await received).toEqual([{ tokenNumber: 7, status: 'WAITING' }]);

  const theirsReceived = nextEvent(theirs, 'patientCalled');
  await service.publish(`clinic:${other.body.clinicId}`, 'patientCalled', { tokenNumber: 3 });
  expect(await theirsReceived).toEqual({ tokenNumber: 3 });
  await new Promise((r) => setTimeout(r, 200));
  expect(leaked).toBe(false);

  const stats = await service.call('GET', '/test/stats');
  expect(stats.body.hubConnections).toBeGreaterThanOrEqual(2);
});

test('the client reconnects after a service restart and hears events again', async () => {
  const staff = await service.login(demo.staff);
  const connection = await connect(staff.token);
  const reconnected = new Promise<void>((resolve) => connection.onreconnected(() => resolve()));
  await service.restart();
  await reconnected;
  expect(connection.state).toBe(HubConnectionState.Connected);
  const received = nextEvent(connection, 'paymentRequested');
  await service.publish(`clinic:${staff.user.clinicId}`, 'paymentRequested', { amount: 500 });
  expect(await received).toEqual({ amount: 500 });
});

test('the hub holds many connections in one process', async () => {
  test.setTimeout(60_000);
  const admin = await service.login(demo.admin);
  const before = (await service.call('GET', '/test/stats')).body.hubConnections;
  const many = 200;
  for (let i = 0; i < many; i += 50) {
    await Promise.all(Array.from({ length: 50 }, () => connect(admin.token)));
  }
  const after = (await service.call('GET', '/test/stats')).body.hubConnections;
  // A connection of an earlier test may still be coming or going; ours must all be there.
  expect(after - before).toBeGreaterThanOrEqual(many);
  const last = open.at(-1)!;
  const received = nextEvent(last, 'usersUpdated');
  await service.publish(`clinic:${admin.user.clinicId}`, 'usersUpdated', {});
  await received;
});
