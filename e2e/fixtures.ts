import { test as base, expect, type ConsoleMessage, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { startService, type ServiceInstance, type ServiceOptions } from './support/service';

// The one failed load a page may log: without a speech key the local service answers the speech
// token request with 503, the announcers speak with the system's voices, and the browser still
// reports the failed load as a console error.
function expectedFailure(msg: ConsoleMessage): boolean {
  return (
    msg.text().startsWith('Failed to load resource: the server responded with a status of 503') &&
    /\/api\/speech\/(kiosk-)?token$/.test(new URL(msg.location().url, 'http://x').pathname)
  );
}

/**
 * Collects a page's console errors, uncaught page errors and content-policy violations into
 * `problems` (each prefixed with `label`). For pages of contexts a test opens itself.
 */
export async function watchPage(page: Page, problems: string[], label = ''): Promise<void> {
  page.on('console', (msg) => {
    if (msg.type() === 'error' && !expectedFailure(msg)) problems.push(`${label}console: ${msg.text()}`);
  });
  page.on('pageerror', (err) => problems.push(`${label}page error: ${err.message}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`content policy violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
}

// Every page under test fails on a console error, an uncaught page error or a
// content-policy violation.
export const test = base.extend<{ pageProblems: string[] }>({
  pageProblems: [
    async ({ page }, use) => {
      const problems: string[] = [];
      await watchPage(page, problems);
      await use(problems);
      expect(problems, 'console errors, page errors or policy violations').toEqual([]);
    },
    { auto: true },
  ],
});

export { expect };

export const shots = 'test-results/screenshots';

/** A local service of the test file's own, started before its tests and stopped after them. */
export function ownService(options: ServiceOptions = {}): () => ServiceInstance {
  let service: ServiceInstance | undefined;
  test.beforeAll(async () => {
    if (options.seedHistory) test.setTimeout(120_000);
    service = await startService(options);
    mkdirSync(shots, { recursive: true });
  });
  test.afterAll(async () => {
    await service?.dispose();
  });
  return () => {
    if (!service) throw new Error('the service starts before the tests');
    return service;
  };
}
