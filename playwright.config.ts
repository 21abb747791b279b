import { defineConfig } from '@playwright/test';

// Debian's Chromium, never a downloaded browser. The background-networking
// switches keep it from dialling out of this closed network.
export const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const port = Number(process.env.HALVORA_E2E_PORT ?? 4173);
// The shared server of the browser tests is the real local service serving build/web, with a
// fresh data folder, demo data, test hooks, and a short token lifetime so renewal really runs.
// Its output goes to service.log in the data folder, where the tests read the test hooks token.
const serviceData = `build/e2e-service/${port}`;

export default defineConfig({
  testDir: './e2e',
  testMatch: '**/*.e2e.ts',
  fullyParallel: false,
  workers: 1,
  retries: 0,
  timeout: 30_000,
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    launchOptions: { executablePath: '/usr/bin/chromium', args: chromiumArgs },
    trace: 'off',
  },
  webServer: {
    command:
      `rm -rf ${serviceData} && mkdir -p ${serviceData} && exec build/cmake/service/halvora-service` +
      ` --address 127.0.0.1 --port ${port} --data-dir ${serviceData} --web-root build/web` +
      ` --seed-demo --test-hooks --token-lifetime 150 --max-hashing-per-minute 6000 > ${serviceData}/service.log`,
    url: `http://127.0.0.1:${port}/api/health`,
    reuseExistingServer: false,
    stdout: 'ignore',
    stderr: 'pipe',
  },
});
