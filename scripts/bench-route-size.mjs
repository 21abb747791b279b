#!/usr/bin/env node
// The sign-in route's initial weight: every script and style sheet the browser loads to show
// /login from build/web, each brotli-compressed as the asset table stores it, summed.
// Usage: node scripts/bench-route-size.mjs [route]
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from '@playwright/test';

const route = process.argv[2] ?? '/login';
const root = path.resolve('build/web');
const types = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html', '.woff2': 'font/woff2' };

// A plain static server: the page only has to render, not talk to the service.
const server = http.createServer(async (req, res) => {
  const url = new URL(req.url, 'http://localhost');
  let file = path.join(root, path.normalize(url.pathname));
  if (!file.startsWith(root) || !path.extname(file)) file = path.join(root, 'index.html');
  try {
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
const page = await browser.newPage();
const loaded = [];
page.on('response', (r) => {
  const kind = r.request().resourceType();
  if (kind === 'script' || kind === 'stylesheet') loaded.push(r);
});
await page.goto(base + route);
await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
await page.waitForLoadState('networkidle');

let total = 0;
const rows = [];
for (const r of loaded) {
  const body = await r.body();
  const size = zlib.brotliCompressSync(body, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total += size;
  rows.push([new URL(r.url()).pathname, size]);
}
await browser.close();
server.close();

rows.sort((a, b) => b[1] - a[1]);
for (const [name, size] of rows) console.log(`${(size / 1024).toFixed(1).padStart(7)} KB  ${name}`);
console.log(`${route}: ${rows.length} scripts and style sheets, ${(total / 1024).toFixed(1)} KB brotli (budget: at most 100 KB)`);
