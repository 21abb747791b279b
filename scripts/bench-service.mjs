#!/usr/bin/env node
// Load run of the local service on loopback: requests per second and p99 latency of
// POST /api/auth/login and of an authenticated GET (/api/auth/me), then how many hub
// connections one process holds. Usage: node scripts/bench-service.mjs [seconds] [hubConnections]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { HubConnectionBuilder, LogLevel } from '@microsoft/signalr';

const seconds = Number(process.argv[2] ?? 5);
const hubTarget = Number(process.argv[3] ?? 1000);
const binary = path.resolve('build/cmake/service/halvora-service');

const port = await new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});
const dataDir = mkdtempSync(path.join(tmpdir(), 'halvora-bench-'));
const child = spawn(binary, ['--port', String(port), '--data-dir', dataDir, '--seed-demo', '--test-hooks', '--web-root', 'build/web'], { stdio: ['ignore', 'pipe', 'ignore'] });
// The test hooks want the token the service prints at start.
let printed = '';
child.stdout.on('data', (d) => (printed += d));
const testHeaders = () => ({ 'x-halvora-test-token': /token ([0-9a-f]+)/.exec(printed)?.[1] ?? '' });
const api = `http://127.0.0.1:${port}/api`;
for (let i = 0; ; i++) {
  try {
    if ((await fetch(`${api}/health`)).ok) break;
  } catch {
    // not listening yet
  }
  if (i > 200) throw new Error('service did not start');
  await new Promise((r) => setTimeout(r, 50));
}

async function run(name, concurrency, request) {
  const latencies = [];
  let errors = 0;
  const end = Date.now() + seconds * 1000;
  await Promise.all(
    Array.from({ length: concurrency }, async () => {
      while (Date.now() < end) {
        const t = performance.now();
        const res = await request();
        await res.arrayBuffer();
        latencies.push(performance.now() - t);
        if (!res.ok) errors++;
      }
    }),
  );
  latencies.sort((a, b) => a - b);
  const q = (p) => latencies[Math.min(latencies.length - 1, Math.floor(p * latencies.length))].toFixed(1);
  console.log(`${name}: ${(latencies.length / seconds).toFixed(0)} req/s, p50 ${q(0.5)} ms, p99 ${q(0.99)} ms, ${errors} errors (concurrency ${concurrency}, ${seconds} s)`);
}

try {
  const body = JSON.stringify({ identifier: 'dr.mehta@demo.halvora.in', password: 'Demo@1234' });
  const login = () => fetch(`${api}/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body });
  const { token } = await (await login()).json();
  await run('POST /api/auth/login', 4, login);
  await run('GET /api/auth/me (bearer)', 16, () => fetch(`${api}/auth/me`, { headers: { authorization: `Bearer ${token}` } }));

  const { url, accessToken } = await (await fetch(`${api}/signalr/negotiate`, { headers: { authorization: `Bearer ${token}` } })).json();
  const connections = [];
  const started = Date.now();
  for (let i = 0; i < hubTarget; i += 50) {
    const batch = Array.from({ length: Math.min(50, hubTarget - i) }, async () => {
      const c = new HubConnectionBuilder().withUrl(url, { accessTokenFactory: () => accessToken }).configureLogging(LogLevel.None).build();
      await c.start();
      connections.push(c);
    });
    await Promise.all(batch);
  }
  const stats = await (await fetch(`${api}/test/stats`, { headers: testHeaders() })).json();
  let heard = 0;
  const all = new Promise((resolve) => {
    for (const c of connections) c.on('queueUpdated', () => ++heard === connections.length && resolve());
  });
  const t = performance.now();
  await fetch(`${api}/test/publish`, { method: 'POST', headers: { 'content-type': 'application/json', ...testHeaders() }, body: JSON.stringify({ group: 'user:' + JSON.parse(Buffer.from(token.split('.')[1], 'base64url')).sub, event: 'queueUpdated', payload: [] }) });
  await all;
  console.log(`hub: ${stats.hubConnections} connections held by one process (opened in ${((Date.now() - started) / 1000).toFixed(1)} s); one publish reached all in ${(performance.now() - t).toFixed(0)} ms`);
  await Promise.all(connections.map((c) => c.stop()));
} finally {
  child.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}
