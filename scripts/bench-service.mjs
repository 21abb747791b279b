#!/usr/bin/env node
// Load run of the local service on loopback: requests per second and p99 latency of
// POST /api/auth/login and of an authenticated GET (/api/auth/me); /api/health and GET /api/queue
// while 300 bad sign-ins are in flight (budget: p99 at most 50 ms); how many hub connections one
// process holds; and, after that many hub connections each sent a malformed message, how many
// sockets the service still holds 5 s later (budget: none leaked). These run from one address, so
// the per-address limits are lifted for them. Last, on a service with the limits as shipped:
// real sign-ins while another address sends 20 made-up set-up links a second for 30 s
// (HALVORA_BENCH_FLOOD_SECONDS; budget: every sign-in succeeds, p99 at most 2 s).
// Usage: node scripts/bench-service.mjs [seconds] [hubConnections]
import { spawn } from 'node:child_process';
import http from 'node:http';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { readdirSync, readlinkSync } from 'node:fs';
import { Worker } from 'node:worker_threads';
import { HubConnectionBuilder, LogLevel } from '@microsoft/signalr';
// The WebSocket client the SignalR client itself uses in Node; here it sends raw frames.
import WebSocket from 'ws';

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
const child = spawn(binary, ['--port', String(port), '--data-dir', dataDir, '--seed-demo', '--test-hooks', '--web-root', 'build/web',
  '--max-hashing-per-minute', '1000000', '--max-connections-per-address', '100000', '--max-live-per-identity', '100000'], { stdio: ['ignore', 'pipe', 'ignore'] });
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

// Sockets the service process holds open (its listening socket included).
function openSockets() {
  const dir = `/proc/${child.pid}/fd`;
  return readdirSync(dir).filter((fd) => {
    try {
      return readlinkSync(`${dir}/${fd}`).startsWith('socket:');
    } catch {
      return false;
    }
  }).length;
}

function quantile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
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

  // Cheap routes while 300 bad sign-ins are in flight.
  const staff = await (await fetch(`${api}/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ identifier: 'staff@demo.halvora.in', password: 'Demo@1234' }) })).json();
  // The flood runs in a worker thread so that its 300 requests do not delay this thread's timing.
  const flood = new Worker(
    `const { parentPort, workerData } = require('node:worker_threads');
    let flooding = true;
    const outcomes = {};
    parentPort.on('message', () => { flooding = false; });
    Promise.all(Array.from({ length: 300 }, async (_, i) => {
      while (flooding) {
        const res = await fetch(workerData.api + '/auth/login', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ identifier: 'guess' + i + '@demo.halvora.in', password: 'not-it' }) }).catch(() => undefined);
        if (res) {
          outcomes[res.status] = (outcomes[res.status] ?? 0) + 1;
          await res.arrayBuffer();
        }
      }
    })).then(() => parentPort.postMessage(outcomes));`,
    { eval: true, workerData: { api } },
  );
  await new Promise((r) => setTimeout(r, 1000));
  const cheap = { '/api/health': [], '/api/queue': [] };
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    for (const route of Object.keys(cheap)) {
      const t0 = performance.now();
      const res = await fetch(`http://127.0.0.1:${port}${route}`, { headers: { authorization: `Bearer ${staff.token}` } });
      await res.arrayBuffer();
      cheap[route].push(performance.now() - t0);
    }
  }
  const outcomes = await new Promise((resolve) => {
    flood.once('message', resolve);
    flood.postMessage('stop');
  });
  await flood.terminate();
  for (const [route, times] of Object.entries(cheap)) {
    times.sort((a, b) => a - b);
    console.log(`${route} during 300 bad sign-ins in flight: p50 ${quantile(times, 0.5).toFixed(1)} ms, p99 ${quantile(times, 0.99).toFixed(1)} ms over ${times.length} requests (budget: p99 at most 50 ms)`);
  }
  console.log(`bad sign-ins answered: ${Object.entries(outcomes).map(([s, n]) => `${n} x ${s}`).join(', ')}`);
  await fetch(`${api}/test/limits/reset`, { method: 'POST', headers: testHeaders() });

  // Malformed hub messages: every connection must be closed and its socket released. The
  // count starts once the earlier clients' sockets have gone.
  await new Promise((r) => setTimeout(r, 2000));
  const before = openSockets();
  const hubUrl = `ws://127.0.0.1:${port}/api/hub?access_token=${encodeURIComponent(accessToken)}`;
  let closedByService = 0;
  for (let i = 0; i < hubTarget; i += 100) {
    await Promise.all(
      Array.from({ length: Math.min(100, hubTarget - i) }, () => new Promise((resolve) => {
        const ws = new WebSocket(hubUrl);
        ws.on('open', () => {
          ws.send('{"protocol":"json","version":1}\x1e');
          ws.send('{"type":1,"invocationId":"1","target":5}\x1e');
        });
        ws.on('message', (m) => {
          if (String(m).includes('"type":7')) closedByService++;
        });
        ws.on('close', resolve);
        ws.on('error', resolve);
      })),
    );
  }
  await new Promise((r) => setTimeout(r, 5000));
  const after = openSockets();
  const held = (await (await fetch(`${api}/test/stats`, { headers: testHeaders() })).json()).hubConnections;
  console.log(`malformed hub messages: ${hubTarget} connections, ${closedByService} got a SignalR close; 5 s later the service holds ${after - before} more sockets than before and ${held} hub connections (budget: 0 leaked)`);
} finally {
  child.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}

// A flood of made-up set-up links from one address (127.0.0.2) against a service with the limits
// as shipped, while real sign-ins come from another (127.0.0.1).
{
  const floodSeconds = Number(process.env.HALVORA_BENCH_FLOOD_SECONDS ?? 30);
  const floodDir = mkdtempSync(path.join(tmpdir(), 'halvora-bench-flood-'));
  const floodPort = await new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
  const service = spawn(binary, ['--port', String(floodPort), '--data-dir', floodDir, '--seed-demo', '--web-root', 'build/web'], { stdio: ['ignore', 'ignore', 'ignore'] });
  const post = (path, body, from) => new Promise((resolve) => {
    const started = performance.now();
    const req = http.request({ host: '127.0.0.1', port: floodPort, method: 'POST', path, localAddress: from, agent: false,
      headers: { 'content-type': 'application/json', host: `127.0.0.1:${floodPort}` } }, (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, ms: performance.now() - started }));
    });
    req.on('error', () => resolve({ status: 0, ms: performance.now() - started }));
    req.end(JSON.stringify(body));
  });
  try {
    for (let i = 0; ; i++) {
      try {
        if ((await fetch(`http://127.0.0.1:${floodPort}/api/health`)).ok) break;
      } catch {
        // not listening yet
      }
      if (i > 200) throw new Error('flood service did not start');
      await new Promise((r) => setTimeout(r, 50));
    }
    const outcomes = {};
    const until = Date.now() + floodSeconds * 1000;
    const flood = (async () => {
      const pending = [];
      for (let i = 0; Date.now() < until; i++) {
        pending.push(post('/api/auth/setup-account', { token: `made-up-${i}`, password: 'Guess@2027x' }, '127.0.0.2').then((r) => {
          outcomes[r.status] = (outcomes[r.status] ?? 0) + 1;
        }));
        await new Promise((r) => setTimeout(r, 50));
      }
      await Promise.all(pending);
    })();
    const signIns = [];
    let failed = 0;
    while (Date.now() < until) {
      const r = await post('/api/auth/login', { identifier: 'dr.mehta@demo.halvora.in', password: 'Demo@1234' }, '127.0.0.1');
      signIns.push(r.ms);
      if (r.status !== 200) failed++;
      await new Promise((res) => setTimeout(res, 250));
    }
    await flood;
    signIns.sort((a, b) => a - b);
    console.log(`sign-in during ${floodSeconds} s of 20 made-up set-up links a second from another address: p50 ${quantile(signIns, 0.5).toFixed(0)} ms, p99 ${quantile(signIns, 0.99).toFixed(0)} ms over ${signIns.length} sign-ins, ${failed} failed (budget: none failed, p99 at most 2000 ms)`);
    console.log(`made-up set-up links answered: ${Object.entries(outcomes).map(([s, n]) => `${n} x ${s}`).join(', ')}`);
  } finally {
    service.kill('SIGTERM');
    rmSync(floodDir, { recursive: true, force: true });
  }
}
