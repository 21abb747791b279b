#!/usr/bin/env node
// How far the template page lags behind typing, in Debian's Chromium with its processor slowed
// down (a stand-in for the desktop program's software drawing on a 2-core clinic PC):
//   node scripts/bench-template-typing.mjs <service base URL> [slow-down factor, default 6]
// Types 20 characters into "Clinic Name / Title" at a steady 8 keys a second without waiting
// for the page, then clicks "Subtitle / Address Line" and types there. Prints the per-key
// latency from the engine's event timing (key press to the next frame drawn; median and worst),
// how long after the last key the field showed the whole text, and whether any character
// landed in the wrong field, and how often the preview was redrawn (a figure the machine's load
// does not change).
import { chromium } from '@playwright/test';

const [base, rateText = '6'] = process.argv.slice(2);
if (!base) {
  console.error('usage: bench-template-typing.mjs <service base URL> [slow-down factor]');
  process.exit(2);
}
const rate = Number(rateText);
const text = 'Arogya Family Clinic';
const keyGapMs = 125;

const login = await fetch(`${base}/api/auth/login`, {
  method: 'POST',
  headers: { 'content-type': 'application/json' },
  body: JSON.stringify({ identifier: 'admin@demo.halvora.in', password: 'Demo@1234' }),
}).then((r) => r.json());

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  await context.addInitScript(([token, user]) => {
    localStorage.setItem('token', token);
    localStorage.setItem('user', user);
  }, [login.token, JSON.stringify(login.user)]);
  const page = await context.newPage();
  await page.goto(`${base}/admin/clinic/template`);
  const title = page.getByLabel('Clinic Name / Title');
  const subtitle = page.getByLabel('Subtitle / Address Line');
  await page.getByRole('button', { name: 'Save Template' }).waitFor();
  await page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'));
  await title.fill('');
  await subtitle.fill('');
  await page.evaluate(() => {
    const seen = [];
    window.__keyLatency = seen;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (e.name === 'keydown') seen.push(e.duration);
    }).observe({ type: 'event', durationThreshold: 16, buffered: false });
    // Each batch of changes to the preview is one redraw of it.
    window.__previewRedraws = 0;
    new MutationObserver(() => window.__previewRedraws++).observe(document.querySelector('[data-testid="template-preview-page"]'), { subtree: true, childList: true, characterData: true, attributes: true });
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await title.click();

  // A typist does not wait for the screen: keys go out on a steady beat.
  const sent = [];
  for (const ch of text) {
    sent.push(page.keyboard.press(ch === ' ' ? 'Space' : ch));
    await new Promise((r) => setTimeout(r, keyGapMs));
  }
  const lastKeyAt = Date.now();
  // ...and clicks into the next field right after the last key.
  const moved = subtitle.click();
  const typedMore = moved.then(() => page.keyboard.type('Pune'));
  await title.evaluate((input, whole) => new Promise((resolve) => {
    const check = () => (input.value.length >= whole.length || input.value.length > 0 && document.activeElement !== input ? resolve() : requestAnimationFrame(check));
    check();
  }), text);
  const shownAfterMs = Date.now() - lastKeyAt;
  await Promise.all([...sent, typedMore]);
  await page.waitForTimeout(1000);
  const latencies = await page.evaluate(() => window.__keyLatency.slice().sort((a, b) => a - b));
  const redraws = await page.evaluate(() => window.__previewRedraws);
  const titleValue = await title.inputValue();
  const subtitleValue = await subtitle.inputValue();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });

  const median = latencies.length ? latencies[Math.floor(latencies.length / 2)] : 0;
  const worst = latencies.length ? latencies[latencies.length - 1] : 0;
  console.log(`slow-down ${rate}x, ${text.length} keys ${keyGapMs} ms apart`);
  console.log(`key to frame over 16 ms: ${latencies.length} of ${text.length + 4} keys; median ${median.toFixed(0)} ms, worst ${worst.toFixed(0)} ms`);
  console.log(`whole text shown ${shownAfterMs} ms after the last key; the preview redrawn ${redraws} times for ${text.length + 4} keys`);
  console.log(`title "${titleValue}", subtitle "${subtitleValue}": ${titleValue === text && subtitleValue === 'Pune' ? 'every key in its field' : 'KEYS LANDED IN THE WRONG FIELD'}`);
} finally {
  await browser.close();
}
