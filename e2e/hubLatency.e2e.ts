// Benchmark, run on demand (HALVORA_BENCH=1): the time from the service publishing an event to
// the page's hub connection delivering it, over a few hundred events on loopback.
import { performance } from 'node:perf_hooks';
import { test, expect } from './fixtures';
import { demo, demoPassword, sharedService } from './support/service';

test('hub event latency, service publish to page', async ({ page }) => {
  test.skip(!process.env.HALVORA_BENCH, 'benchmark: set HALVORA_BENCH=1');
  test.setTimeout(120_000);
  const service = sharedService();
  // SignalR dispatches an event to its handlers inside the socket's message event, so the
  // moment that event fires is the moment the handler runs.
  await page.addInitScript(() => {
    const Native = window.WebSocket;
    const seen: Record<string, number> = {};
    (window as unknown as { __hubSeen: Record<string, number> }).__hubSeen = seen;
    const Wrapped = function (url: string | URL, protocols?: string | string[]) {
      const ws = new Native(url, protocols);
      ws.addEventListener('message', (e) => {
        const m = /"seq":(\d+)/.exec(String(e.data));
        if (m) seen[m[1]] = performance.timeOrigin + performance.now();
      });
      return ws;
    } as unknown as typeof WebSocket;
    Object.assign(Wrapped, { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3, prototype: Native.prototype });
    window.WebSocket = Wrapped;
  });
  const socket = page.waitForEvent('websocket', { predicate: (ws) => ws.url().includes('/api/hub') });
  await page.goto('/login');
  await page.getByLabel('Email or Mobile Number').fill(demo.staff);
  await page.getByLabel('Password', { exact: true }).fill(demoPassword);
  await page.getByRole('button', { name: 'Sign In' }).click();
  await socket;
  const clinicId = await page.evaluate(() => JSON.parse(localStorage.getItem('user')!).clinicId as string);
  await page.waitForTimeout(500);

  const count = 300;
  const sentAt: number[] = [];
  for (let seq = 0; seq < count; seq++) {
    sentAt.push(performance.timeOrigin + performance.now());
    await service.publish(`clinic:${clinicId}`, 'queueUpdated', { seq });
  }
  await expect
    .poll(() => page.evaluate(() => Object.keys((window as unknown as { __hubSeen: object }).__hubSeen).length))
    .toBe(count);
  const seen = await page.evaluate(() => (window as unknown as { __hubSeen: Record<string, number> }).__hubSeen);
  const latencies = sentAt.map((t, seq) => seen[seq] - t).sort((a, b) => a - b);
  const pick = (q: number) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
  const line = `hub latency over ${count} events: p50 ${pick(0.5).toFixed(2)} ms, p95 ${pick(0.95).toFixed(2)} ms, max ${latencies.at(-1)!.toFixed(2)} ms`;
  console.log(line);
  test.info().annotations.push({ type: 'benchmark', description: line });
});
