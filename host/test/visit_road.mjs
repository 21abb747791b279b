// The road of one visit in the desktop program (run by driven.sh). The doctor signs in, calls the
// patient the front desk queued, prescribes one medicine from the search and saves; "View PDF"
// must show the prescription in its window (a screenshot with text across the page), and a
// Penicillin-allergic patient given Amoxicillin must get the page's own allergy question, whose
// Cancel saves nothing. "Print" must print the prescription: the engine drops window.print()
// under WebDriver, so the test build prints each document window once its document arrives,
// through GTK's file printer, and the printed file's text is read back. Last, a new clinic
// registers with the code from its mail and can sign in again.
import { execFileSync } from 'node:child_process';
import { existsSync, rmSync, statSync } from 'node:fs';
import { ELEMENT, button, call, click, find, finish, heading, latestMail, login, printed, run, screenshot, shots, sleep, startProgram, step, type, wd } from './webdriver.mjs';

// How much of a screenshot holds dark (text) pixels, in ten horizontal bands top to bottom.
function darkBands(file) {
  const [w, h] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  const gray = execFileSync('convert', [file, '-colorspace', 'Gray', '-depth', '8', 'gray:-'], { maxBuffer: 64 << 20 });
  const bands = Array(10).fill(0);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) if (gray[y * w + x] < 110) bands[Math.min(9, Math.floor((y * 10) / h))]++;
  return { size: `${w}x${h}`, bands: bands.map((n) => n / ((w * h) / 10)) };
}

// --- The front desk queues a patient for Dr. Mehta ---
const patient = 'Asha Kulkarni';
const desk = await login('staff@demo.halvora.in');
const mehta = (await call('GET', '/queue/doctors', desk)).find((d) => /Mehta/.test(d.name));
const asha = await call('POST', '/patients', desk, { name: patient, age: 34, gender: 'FEMALE', phone: '9822012345', symptoms: 'Fever, sore throat' });
await call('POST', '/queue/add', desk, { patientId: asha.id, symptoms: 'Fever, sore throat', doctorId: mehta.id });
const arjun = (await call('GET', '/patients/lookup?phone=9822000002', desk)).patient;
const doctor = await login('dr.mehta@demo.halvora.in');

const main = await startProgram();

let consultationId = '';
const road = await step('the doctor signs in, calls the queued patient, prescribes one medicine from the search and saves', async () => {
  await type("//*[@id='identifier']", 'dr.mehta@demo.halvora.in');
  await type("//*[@id='password']", 'Demo@1234');
  await click(button('Sign In'));
  await click(button('Call Next Patient'));
  await click(button('Start Consultation (AI Assist)'));
  await find(heading(patient));
  // The assistant's proposal comes first; the doctor sets it aside.
  await find(button('Regenerate'));
  for (;;) {
    const rows = await wd('POST', '/elements', { using: 'xpath', value: "//button[starts-with(@aria-label, 'Remove medicine')]" });
    if (rows.length === 0) break;
    await run('arguments[0].click();', [rows[0]]);
  }
  await type("//*[@id='diagnosis']", 'Acute pharyngitis');
  await click(button('Add Medicine'));
  const focused = await run("return document.activeElement && document.activeElement.getAttribute('aria-label')");
  if (focused !== 'Medicine 1 name') throw new Error(`Add Medicine left the cursor in ${focused}`);
  await wd('POST', `/element/${await find("//*[@aria-label='Medicine 1 name']")}/value`, { text: 'parac' });
  await click("//*[@role='option'][starts-with(normalize-space(), 'Paracetamol Tablet')]");
  if (!(await run("return document.querySelector('[aria-label=\"Medicine 1 frequency\"]').value"))) await type("//*[@aria-label='Medicine 1 frequency']", 'Three times daily');
  await type("//*[@aria-label='Medicine 1 duration']", '3 days');
  await click(button('Approve & Save Consultation'));
  await find(heading('Consultation Saved'));
  consultationId = await run("return document.querySelector('[data-consultation]').getAttribute('data-consultation')");
});

if (road) {
  await step('"View PDF" opens a window whose drawing holds the prescription, not an empty box', async () => {
    const before = await wd('GET', '/window/handles');
    await click(button('View PDF'));
    let pdfWindow = null;
    for (let i = 0; i < 100 && !pdfWindow; i++) {
      pdfWindow = (await wd('GET', '/window/handles')).find((h) => !before.includes(h)) ?? null;
      if (!pdfWindow) await sleep(100);
    }
    if (!pdfWindow) throw new Error('no window opened');
    await wd('POST', '/window', { handle: pdfWindow });
    // The viewer draws the first page a moment after the window opens; 15 s is far more than it needs.
    let seen = null;
    for (const until = Date.now() + 15_000; Date.now() < until; await sleep(500)) {
      seen = darkBands(await screenshot(`${shots}/pdf-window.png`));
      // Text across the page: dark pixels in most bands, not a box's border in one corner.
      if (seen.bands.filter((b) => b > 0.002).length >= 6) break;
    }
    console.log(`pdf window ${seen.size}, dark share per band ${seen.bands.map((b) => b.toFixed(4)).join(' ')}`);
    if (seen.bands.filter((b) => b > 0.002).length < 6) throw new Error('the window shows no prescription text across the page');
    const rect = await wd('GET', '/window/rect');
    console.log(`pdf window rect ${JSON.stringify(rect)}`);
    await wd('POST', '/window', { handle: main });
  });
}

if (road) {
  await step('"Print" prints the prescription through the file printer: the patient and the medicine, on A4', async () => {
    // The "View PDF" window printed too (the test build prints every document window once its
    // document arrives); only what "Print" sends counts here.
    rmSync(printed, { force: true });
    const before = await wd('GET', '/window/handles');
    try {
      await click(button('Print'));
      let size = -1;
      for (const until = Date.now() + 20_000; Date.now() < until; await sleep(250)) {
        const now = existsSync(printed) ? statSync(printed).size : -1;
        if (now > 0 && now === size) break; // the print job has finished writing
        size = now;
      }
      if (size <= 0) throw new Error('nothing was printed');
      const text = execFileSync('pdftotext', ['-layout', printed, '-']).toString();
      for (const part of [patient, 'Paracetamol']) if (!text.includes(part)) throw new Error(`the printed text lacks ${part}: ${text.slice(0, 400)}`);
      const info = execFileSync('pdfinfo', [printed]).toString();
      console.log(`printed ${size} bytes; ${info.match(/Pages:.*|Page size:.*/g).join('; ')}`);
      if (!/Page size:\s+595(\.\d+)? x 84[12]/.test(info)) throw new Error(`not printed on A4: ${info}`);
      execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', printed, `${shots}/printed-page`]);
    } finally {
      for (const h of (await wd('GET', '/window/handles')).filter((h) => !before.includes(h))) {
        await wd('POST', '/window', { handle: h });
        await wd('DELETE', '/window').catch(() => {});
      }
      await wd('POST', '/window', { handle: main });
    }
  });
}

await step('a Penicillin-allergic patient given Amoxicillin gets the page\'s own question; Cancel saves nothing', async () => {
  const before = (await call('GET', `/consultations/${arjun.id}`, doctor)).length;
  await wd('POST', '/url', { url: `halvora://localhost/doctor/consultation/${arjun.id}` });
  await find(heading('Arjun Deshpande'));
  await sleep(1500);
  for (;;) {
    const rows = await wd('POST', '/elements', { using: 'xpath', value: "//button[starts-with(@aria-label, 'Remove medicine')]" });
    if (rows.length === 0) break;
    await run('arguments[0].click();', [rows[0]]);
  }
  await type("//*[@id='diagnosis']", 'Acute pharyngitis');
  await click(button('Add Medicine'));
  await wd('POST', `/element/${await find("//*[@aria-label='Medicine 1 name']")}/value`, { text: 'Amoxicillin' });
  await type("//*[@aria-label='Medicine 1 dosage']", '500mg');
  await type("//*[@aria-label='Medicine 1 frequency']", 'Three times daily');
  await type("//*[@aria-label='Medicine 1 duration']", '5 days');
  await click(button('Approve & Save Consultation'));
  const question = await find("//*[@role='alertdialog']");
  const text = await wd('GET', `/element/${question}/text`);
  for (const part of ['Warning: The following medicines may conflict with patient allergies (Penicillin):', 'Amoxicillin (penicillin group)', 'Do you want to proceed anyway?'])
    if (!text.includes(part)) throw new Error(`the question reads: ${text}`);
  await find(`//*[@role='alertdialog']${button('Proceed')}`);
  await screenshot(`${shots}/allergy-question.png`);
  await click(`//*[@role='alertdialog']${button('Cancel')}`);
  await sleep(1500);
  const open = await wd('POST', '/elements', { using: 'xpath', value: "//*[@role='alertdialog']" });
  if (open.length > 0) throw new Error('the question stayed open');
  const after = (await call('GET', `/consultations/${arjun.id}`, doctor)).length;
  if (after !== before) throw new Error(`Cancel saved a consultation (${before} before, ${after} after)`);
});

await step('the view speaks Indian English, and the page met no error or policy violation', async () => {
  const seen = await run('return { language: navigator.language, smoke: window.__smoke }');
  if (seen.language !== 'en-IN') throw new Error(`navigator.language is ${seen.language}`);
  if (seen.smoke.errors.length || seen.smoke.violations.length) throw new Error(JSON.stringify(seen.smoke));
});

await step('a new clinic registers in the program with the code from its mail, and signs in again with its password', async () => {
  const stamp = Date.now().toString().slice(-6);
  const clinic = { email: `kavya.${stamp}@joshicare.in`, phone: `98${stamp}12`, password: 'Kavya@2027' };
  const field = (label) => `//*[@id=//label[starts-with(normalize-space(), '${label}')]/@for]`;
  await click(button('Logout'));
  await click("//a[normalize-space()='Register your clinic']");
  await type(field('Full Name'), 'Dr. Kavya Joshi');
  await type(field('Phone Number'), clinic.phone);
  await type(field('Email'), clinic.email);
  await type(field('Password'), clinic.password);
  await type(field('Confirm Password'), clinic.password);
  await type(field('Clinic Name'), 'Joshi Child Care');
  // A list is chosen from as the keyboard does: the option's value set, and a change event.
  await run(
    "const [list, name] = arguments; const option = [...list.options].find((o) => o.text.trim() === name); Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(list, option.value); list.dispatchEvent(new Event('change', { bubbles: true }));",
    [{ [ELEMENT]: await find(field('State')) }, 'Bihar'],
  );
  await type(field('District'), 'Patna');
  await click(button('Verify Email & Create Account'));
  await find(heading('Verify Your Email'));
  let code = null;
  for (const until = Date.now() + 5000; !code && Date.now() < until; await sleep(100)) code = latestMail(clinic.email)?.code ?? null;
  if (!code) throw new Error('no code in the outbox');
  // Pasted, as a user copies the code from the mail: keys sent at once outrun the focus moving on.
  await run(
    "const [box, code] = arguments; const data = new DataTransfer(); data.setData('text/plain', code); box.focus(); box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));",
    [{ [ELEMENT]: await find("//input[@aria-label='Digit 1']") }, code],
  );
  await click(button('Verify & Create Account'));
  for (const until = Date.now() + 10_000; Date.now() < until; await sleep(200))
    if ((await wd('GET', '/url')).endsWith('/onboarding')) break;
  const at = await wd('GET', '/url');
  if (!at.endsWith('/onboarding')) throw new Error(`the new clinic landed on ${at}`);
  const again = (await call('POST', '/auth/login', null, { identifier: clinic.phone, password: clinic.password })).user;
  if (again.email !== clinic.email || again.role !== 'admin') throw new Error(`signed in again as ${JSON.stringify(again)}`);
});

await finish();
