import type { BrowserContext } from '@playwright/test';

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
