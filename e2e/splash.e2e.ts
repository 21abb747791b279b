import { test, expect } from './fixtures';

test('the page shows the splash, renders the front end and removes the splash', async ({ page }) => {
  await page.goto('/');
  await expect(page).toHaveTitle('Halvora — Dunmere');
  // The splash is in the served page itself, before any script runs.
  const html = await (await page.request.get('/')).text();
  expect(html).toContain('Loading your clinic...');

  await expect(page.locator('#root')).not.toBeEmpty();
  await expect(page.locator('#splash')).toHaveCount(0, { timeout: 3000 });
});
