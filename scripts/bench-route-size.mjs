#!/usr/bin/env node
// A route's weight: every script and style sheet the browser loads to show it from build/web,
// each brotli-compressed as the asset table stores it, summed.
// Usage: node scripts/bench-route-size.mjs [route]
// /login (the default) is weighed whole, against 100 KB. A workspace route is opened with a
// stored sign-in of its role, and its own code (what it loads beyond the sign-in page's files)
// is weighed against 150 KB. Its service calls fail here; only the files matter.
// The kiosk as a phone opens it ("/kiosk/o?ref=qr") is weighed whole, fonts included, against
// 120 KB; its few service calls get a one-doctor clinic so that the register view shows.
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
  if (url.pathname.startsWith('/api/kiosk/')) {
    const rest = url.pathname.split('/').slice(4).join('/');
    const answers = { '': { name: 'Bench Clinic', city: 'Pune' }, doctors: [{ id: 'd', name: 'Bench Doctor' }], queue: [] };
    res.writeHead(200, { 'content-type': 'application/json' });
    return res.end(JSON.stringify(answers[rest] ?? {}));
  }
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
const roles = { doctor: 'doctor', admin: 'admin', staff: 'staff', pharma: 'pharma_admin', superadmin: 'superadmin', marketing: 'marketing', support: 'support', assistant: 'staff' };
const role = roles[route.split('/')[1]];
const phoneKiosk = route.startsWith('/kiosk/') && new URL(route, base).searchParams.get('ref') === 'qr';

/** The scripts and style sheets a fresh page loads to show `path`, signed in as `as` if given. */
async function load(path, as) {
  const page = await browser.newPage();
  const loaded = [];
  page.on('response', (r) => {
    const kind = r.request().resourceType();
    if (kind === 'script' || kind === 'stylesheet' || (phoneKiosk && kind === 'font')) loaded.push(r);
  });
  if (as) {
    // An unsigned token that expires in an hour: enough for the route guards, which only read it.
    const part = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
    const token = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub: 'bench', exp: Math.floor(Date.now() / 1000) + 3600 })}.x`;
    const user = { id: 'bench', name: 'Bench User', email: 'bench@example.in', role: as, clinicId: 'c', orgId: 'o', mustChangePassword: false, onboardingComplete: true };
    await page.addInitScript(
      ([t, u]) => {
        localStorage.setItem('token', t);
        localStorage.setItem('user', u);
      },
      [token, JSON.stringify(user)],
    );
  }
  await page.goto(base + path);
  if (phoneKiosk) await page.getByRole('heading', { name: 'Patient Self-Registration' }).waitFor();
  else if (!as) await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
  await page.waitForLoadState('networkidle');
  await page.waitForTimeout(500);
  if (as && new URL(page.url()).pathname !== path) throw new Error(`${path} led to ${page.url()}`);
  const files = [];
  for (const r of loaded) files.push([new URL(r.url()).pathname, await r.body()]);
  await page.close();
  return files;
}

const signIn = phoneKiosk ? [] : await load('/login');
const shared = new Set(role ? signIn.map(([name]) => name) : []);
const loaded = phoneKiosk ? await load(route) : role ? (await load(route, role)).filter(([name]) => !shared.has(name)) : signIn;

let total = 0;
const rows = [];
for (const [name, body] of loaded) {
  const size = zlib.brotliCompressSync(body, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total += size;
  rows.push([name, size]);
}
await browser.close();
server.close();

rows.sort((a, b) => b[1] - a[1]);
for (const [name, size] of rows) console.log(`${(size / 1024).toFixed(1).padStart(7)} KB  ${name}`);
const what = role ? 'of its own' : 'in all';
const files = phoneKiosk ? 'scripts, style sheets and fonts' : 'scripts and style sheets';
const budget = phoneKiosk ? 120 : role ? 150 : 100;
console.log(`${route}: ${rows.length} ${files} ${what}, ${(total / 1024).toFixed(1)} KB brotli (budget: at most ${budget} KB)`);
