import type { Browser, BrowserContext } from '@playwright/test';
import { watchPage } from '../fixtures';
import type { ServiceInstance } from './service';

/**
 * Stores a sign-in (and any other keys) in the context's web storage before its first page runs,
 * as a returning user's program finds it. A page's own later changes are kept across reloads.
 */
export async function storeSignIn(context: BrowserContext, token: string, user: unknown, extra: Record<string, string> = {}): Promise<void> {
  await context.addInitScript(
    ([values]) => {
      if (localStorage.getItem('token')) return;
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    },
    [{ token, user: JSON.stringify(user), ...extra }],
  );
}

/** A new context signed in as `email`, its page watched for console errors and opened at `path`. */
export async function openSignedIn(browser: Browser, service: ServiceInstance, email: string, path: string, width = 1280) {
  const { token, user } = await service.login(email);
  const context = await browser.newContext({ viewport: { width, height: 900 } });
  await storeSignIn(context, token, user);
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, `${email} `);
  await page.goto(`${service.baseUrl}${path}`);
  return { context, page, problems };
}
