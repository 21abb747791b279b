import { test, expect } from './fixtures';

test('the page shows the splash, renders the front end and removes the splash', async ({ page }) => {
  // Notes whether the sign-in form was already on the page when the splash was told to go.
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      const splash = document.getElementById('splash');
      if (!splash?.classList.contains('hide')) return;
      (window as unknown as { formAtHide: boolean }).formAtHide = !!document.getElementById('identifier');
      observer.disconnect();
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['class'] });
  });
  await page.goto('/');
  await expect(page).toHaveTitle('Halvora — Dunmere');
  // The splash is in the served page itself, before any script runs.
  const html = await (await page.request.get('/')).text();
  expect(html).toContain('Loading your clinic...');

  await expect(page.locator('#root')).not.toBeEmpty();
  await expect(page.locator('#splash')).toHaveCount(0, { timeout: 3000 });
  // A start at "/" goes on to the sign-in page before the first render, so the splash never
  // uncovers an empty page.
  await expect(page).toHaveURL(/\/login$/);
  expect(await page.evaluate(() => (window as unknown as { formAtHide?: boolean }).formAtHide)).toBe(true);
});
