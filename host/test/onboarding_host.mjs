// The WebDriver half of onboarding_host.sh: drives the test build of the desktop program through
// WebKitWebDriver (port 4444) against the local service on 5080.
//   node onboarding_host.mjs <halvora_automated> <work folder>
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';

const [automated, out] = process.argv.slice(2);
const shots = `${out}/shots`;
const api = 'http://127.0.0.1:5080/api';
const driver = 'http://127.0.0.1:4444';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failures = 0;
const ok = (name) => console.log(`ok ${name}`);
const fail = (name, detail) => {
  failures++;
  console.log(`FAIL ${name}: ${detail}`);
};

async function call(method, path, token, body) {
  const res = await fetch(api + path, {
    method,
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return res.headers.get('content-type')?.includes('json') ? res.json() : Buffer.from(await res.arrayBuffer());
}
const login = async (identifier) => (await call('POST', '/auth/login', null, { identifier, password: 'Demo@1234' })).token;

// --- WebDriver, as the protocol has it ---
let session = '';
async function wd(method, path, body) {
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
async function find(xpath, timeout = 20_000) {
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
const click = async (xpath) => {
  const id = await find(xpath);
  await run("arguments[0].scrollIntoView({ block: 'center' });", [{ [ELEMENT]: id }]);
  await wd('POST', `/element/${id}/click`, {});
};
const type = async (xpath, text) => {
  const id = await find(xpath);
  await wd('POST', `/element/${id}/clear`, {});
  await wd('POST', `/element/${id}/value`, { text });
};
const run = (script, args = []) => wd('POST', '/execute/sync', { script, args });
const button = (text) => `//button[normalize-space()='${text}' or @aria-label='${text}']`;
const heading = (text) => `//*[self::h1 or self::h2][contains(normalize-space(), '${text}')]`;
async function screenshot(file) {
  const png = Buffer.from(await wd('GET', '/screenshot'), 'base64');
  writeFileSync(file, png);
  return file;
}

async function step(name, body) {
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

// --- A clinic signs itself up through the service, with the code from its outbox ---
const owner = { email: 'meera@sahyadri.in', phone: '9822054321', password: 'Meera@2027' };
await call('POST', '/auth/register/send-otp', null, { email: owner.email });
const outbox = `${out}/service/outbox`;
const codeMail = readdirSync(outbox)
  .filter((f) => f.endsWith('.json'))
  .sort()
  .map((f) => JSON.parse(readFileSync(`${outbox}/${f}`, 'utf8')))
  .findLast((m) => m.to === owner.email);
await call('POST', '/auth/register/verify-otp', null, { email: owner.email, otp: codeMail.code });
await call('POST', '/auth/register', null, {
  name: 'Dr. Meera Kulkarni',
  email: owner.email,
  phone: owner.phone,
  password: owner.password,
  clinicName: 'Sahyadri Family Clinic',
  city: 'Nashik',
  state: 'Maharashtra',
  district: 'Nashik',
});

const started = await wd('POST', '', {
  capabilities: {
    alwaysMatch: {
      pageLoadStrategy: 'none',
      'webkitgtk:browserOptions': { binary: automated, args: [`${out}/program`, '--webdriver', `${out}/printed.pdf`] },
    },
  },
});
session = started.sessionId;
await wd('POST', '/url', { url: 'halvora://localhost/' });

const signedIn = await step('the new clinic signs in and lands on the wizard', async () => {
  await type("//*[@id='identifier']", owner.phone);
  await type("//*[@id='password']", owner.password);
  await click(button('Sign In'));
  await find(heading('Terms & Conditions'));
});

if (signedIn) {
  await step('the privacy link opens the terms in a dialog at section 8, and no second window', async () => {
    const windows = (await wd('GET', '/window/handles')).length;
    await click("//a[normalize-space()='Privacy Policy']");
    await find("//dialog//h1[normalize-space()='Terms of Service & Privacy Policy']");
    await sleep(300);
    const where = await run(
      "const s = document.getElementById('section-8'); const box = s.closest('dialog').querySelector('.overflow-y-auto');" +
        'return { offset: Math.round(s.getBoundingClientRect().top - box.getBoundingClientRect().top), sections: box.querySelectorAll(\'section[id^="section-"]\').length };',
    );
    await screenshot(`${shots}/terms-dialog.png`);
    if (where.sections !== 15) throw new Error(`${where.sections} sections in the dialog`);
    if (Math.abs(where.offset) > 24) throw new Error(`section 8 is ${where.offset} px from the top of the dialog`);
    const after = (await wd('GET', '/window/handles')).length;
    if (after !== windows) throw new Error(`${after - windows} window(s) opened`);
    await click(button('Close'));
  });

  await step('the steps run to the team, and "Copy All Credentials" reaches the clipboard', async () => {
    await click("//input[@id='agree-terms']");
    await click("//input[@id='agree-disclaimer']");
    await click(button('Accept & Continue'));
    await type("//*[@id='clinic-address']", '14, College Road');
    await click(button('Next'));
    await find(heading('Add Your Team'));
    await type("//*[@id='doctor-name']", 'Dr. Rohan Kale');
    await type("//*[@id='doctor-email']", 'rohan@sahyadri.in');
    await click(button('Create Doctor Account'));
    await type("//*[@id='staff-name']", 'Asha Patil');
    await type("//*[@id='staff-email']", 'asha@sahyadri.in');
    await click(button('Create Staff Account'));
    await click(button('Copy All Credentials'));
    await find(button('All Copied!'), 5000);
    await screenshot(`${shots}/team-copied.png`);
  });
}

await step('the page met no error or policy violation', async () => {
  const seen = await run('return window.__smoke');
  if (seen && (seen.errors.length || seen.violations.length)) throw new Error(JSON.stringify(seen));
});

await wd('DELETE', '').catch(() => {});
console.log(failures === 0 ? 'all checks passed' : `${failures} check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
