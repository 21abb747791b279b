// The workspace frame at its three widths.
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { demo, demoPassword } from './support/service';

async function signInAsAdmin(page: Page) {
  await page.goto('/login');
  await page.getByLabel('Email or Mobile Number').fill(demo.admin);
  await page.getByLabel('Password', { exact: true }).fill(demoPassword);
  await page.getByRole('button', { name: 'Sign In' }).click();
  await expect(page).toHaveURL('/admin/dashboard');
  // Short test tokens make the expiry warning due at once; it is not what these pictures are about.
  await page.getByRole('button', { name: 'Dismiss' }).click();
}

test('wide windows (1280 px) show the navigation panel with labels and footer', async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await signInAsAdmin(page);
  const nav = page.getByRole('navigation', { name: 'Main' });
  await expect(nav).toBeVisible();
  expect((await nav.boundingBox())!.width).toBe(256);
  await expect(nav.getByRole('link', { name: 'Leave Requests' })).toBeVisible();
  await expect(nav.getByText('Anita Rao')).toBeVisible();
  await expect(nav.getByText('Admin', { exact: true })).toBeVisible();
  await expect(nav.getByText('Dunmere Innovations Private Limited')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Open menu' })).toBeHidden();
  await page.screenshot({ path: 'test-results/frame-1280.png' });
});

test('medium windows (800 px) show the icon rail with tooltips', async ({ page }) => {
  await page.setViewportSize({ width: 800, height: 800 });
  await signInAsAdmin(page);
  const rail = page.getByRole('navigation', { name: 'Main' });
  await expect(rail).toBeVisible();
  expect((await rail.boundingBox())!.width).toBe(64);
  await expect(page.getByRole('button', { name: 'Open menu' })).toBeHidden();
  await rail.getByRole('link', { name: 'Team' }).hover();
  await expect(page.getByRole('tooltip')).toHaveText('Team');
  await page.screenshot({ path: 'test-results/frame-800.png' });
  await rail.getByRole('link', { name: 'Team' }).click();
  await expect(page).toHaveURL('/admin/team');
});

test('narrow windows (700 px) hide the navigation behind the top bar menu', async ({ page }) => {
  await page.setViewportSize({ width: 700, height: 800 });
  await signInAsAdmin(page);
  await expect(page.getByRole('navigation', { name: 'Main' })).toBeHidden();
  await expect(page.getByRole('banner').getByText('Anita Rao')).toBeVisible();
  await page.screenshot({ path: 'test-results/frame-700.png' });
  await page.getByRole('button', { name: 'Open menu' }).click();
  const drawer = page.getByRole('dialog', { name: 'Navigation' });
  await expect(drawer).toBeVisible();
  await page.waitForTimeout(300);
  await page.screenshot({ path: 'test-results/frame-700-drawer.png' });
  await drawer.getByRole('link', { name: 'My Clinic' }).click();
  await expect(page).toHaveURL('/admin/clinic');
  await expect(drawer).toBeHidden();
});
