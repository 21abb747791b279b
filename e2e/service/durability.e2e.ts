// Committed data survives a kill -9 in the middle of writes.
import { test, expect } from '@playwright/test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startService } from '../support/service';

test('every acknowledged write is there after kill -9 and restart', async () => {
  test.setTimeout(60_000);
  const dataDir = mkdtempSync(path.join(tmpdir(), 'halvora-durability-'));
  try {
    const service = await startService({ dataDir });
    // The first write pays for the shared password hash; start the clock after it.
    const first = await service.call('POST', '/test/tenants', { body: { name: 'First', email: 'first@durability.test' } });
    expect(first.status).toBe(201);
    const acknowledged: string[] = ['first@durability.test'];
    let stop = false;
    const writers = Array.from({ length: 4 }, async (_, w) => {
      for (let i = 0; !stop; i++) {
        const email = `writer${w}-${i}@durability.test`;
        try {
          const res = await service.call('POST', '/test/tenants', { body: { name: `Clinic ${w}-${i}`, email } });
          if (res.status === 201) acknowledged.push(email);
        } catch {
          return; // the service is gone
        }
      }
    });
    // Kill once enough writes are acknowledged (password hashing makes each one slow on a busy machine).
    await expect.poll(() => acknowledged.length, { timeout: 30_000 }).toBeGreaterThan(5);
    await service.stop('SIGKILL');
    stop = true;
    await Promise.all(writers);
    expect(acknowledged.length).toBeGreaterThan(5);

    await service.start();
    for (const email of acknowledged) {
      const res = await service.call('GET', `/test/users/by-email/${encodeURIComponent(email)}`);
      expect(res.status, email).toBe(200);
    }
    await service.stop();
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});
