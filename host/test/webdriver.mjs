// The shared half of the host's driven tests (driven.sh): WebDriver as the protocol has it, through
// WebKitWebDriver (port 4444), against the local service on 5080; a test script imports it and
// is run as `node <script> <halvora_automated> <work folder>`.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';

export const [automated, out] = process.argv.slice(2);
export const shots = `${out}/shots`;
export const printed = `${out}/printed.pdf`;
const api = 'http://127.0.0.1:5080/api';
const driver = 'http://127.0.0.1:4444';
export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failures = 0;
export const ok = (name) => console.log(`ok ${name}`);
export const fail = (name, detail) => {
  failures++;
  console.log(`FAIL ${name}: ${detail}`);
};

export async function call(method, path, token, body) {
  const res = await fetch(api + path, {
    method,
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return res.headers.get('content-type')?.includes('json') ? res.json() : Buffer.from(await res.arrayBuffer());
}
export const login = async (identifier) => (await call('POST', '/auth/login', null, { identifier, password: 'Demo@1234' })).token;

// --- WebDriver, as the protocol has it ---
let session = '';
export async function wd(method, path, body) {
  const res = await fetch(`${driver}/session${session ? `/${session}` : ''}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}
/** The first displayed element the XPath finds, waiting for it. */
export async function find(xpath, timeout = 20_000) {
  const until = Date.now() + timeout;
  let last = null;
  for (;;) {
    try {
      const found = await wd('POST', '/elements', { using: 'xpath', value: xpath });
      for (const f of found) {
        const id = f[ELEMENT];
        const shown = await run("const e = arguments[0]; return e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';", [{ [ELEMENT]: id }]).catch((e) => String(e));
        if (shown === true) return id;
        last = shown;
      }
    } catch (e) {
      // The page may be between documents.
      last = String(e);
    }
    if (Date.now() > until) throw new Error(`nothing displayed at ${xpath} (${last})`);
    await sleep(100);
  }
}
// A real user scrolls a control clear of the floating assistant button before pressing it;
// WebDriver would bring it only to the window's bottom edge, under that button.
export const click = async (xpath) => {
  const id = await find(xpath);
  await run("arguments[0].scrollIntoView({ block: 'center' });", [{ [ELEMENT]: id }]);
  await wd('POST', `/element/${id}/click`, {});
};
export const type = async (xpath, text) => {
  const id = await find(xpath);
  await wd('POST', `/element/${id}/clear`, {});
  await wd('POST', `/element/${id}/value`, { text });
};
export const run = (script, args = []) => wd('POST', '/execute/sync', { script, args });
export const button = (text) => `//button[normalize-space()='${text}' or @aria-label='${text}']`;
export const heading = (text) => `//*[self::h1 or self::h2][contains(normalize-space(), '${text}')]`;
export async function screenshot(file) {
  const png = Buffer.from(await wd('GET', '/screenshot'), 'base64');
  writeFileSync(file, png);
  return file;
}

export async function step(name, body) {
  try {
    await body();
    ok(name);
    return true;
  } catch (e) {
    fail(name, `${e.message} (at ${await wd('GET', '/url').catch(() => '?')})`);
    await screenshot(`${shots}/failed-${name.slice(0, 24).replace(/\W+/g, '-')}.png`).catch(() => {});
    return false;
  }
}


/** The newest mail in the service's outbox to `to`, if any. */
export function latestMail(to) {
  const outbox = `${out}/service/outbox`;
  return readdirSync(outbox)
    .filter((f) => f.endsWith('.json'))
    .sort()
    .map((f) => JSON.parse(readFileSync(`${outbox}/${f}`, 'utf8')))
    .findLast((m) => m.to === to);
}

/** Starts the program as the session's browsing context at its start page; its window's handle. */
export async function startProgram() {
  const started = await wd('POST', '', {
    capabilities: {
      alwaysMatch: {
        pageLoadStrategy: 'none',
        'webkitgtk:browserOptions': { binary: automated, args: [`${out}/program`, '--webdriver', printed] },
      },
    },
  });
  session = started.sessionId;
  const main = await wd('GET', '/window');
  // A new session's browsing context starts blank; the program's own start page is where it opens.
  await wd('POST', '/url', { url: 'halvora://localhost/' });
  return main;
}

/** Ends the session and the test, failing when any step failed. */
export async function finish() {
  await wd('DELETE', '').catch(() => {});
  console.log(failures === 0 ? 'all checks passed' : `${failures} check(s) failed`);
  process.exit(failures === 0 ? 0 : 1);
}
