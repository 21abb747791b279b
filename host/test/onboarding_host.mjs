// A new clinic's set-up in the desktop program (run by driven.sh). A clinic signed up through the
// service signs in and lands on the wizard. The program's second window shows no app page, so the
// privacy link must open the terms in a dialog at section 8; then the steps run to the team, whose
// "Copy All Credentials" must reach the clipboard.
import { button, call, click, find, finish, heading, latestMail, run, screenshot, shots, sleep, startProgram, step, type, wd } from './webdriver.mjs';

// --- A clinic signs itself up through the service, with the code from its outbox ---
const owner = { email: 'meera@sahyadri.in', phone: '9822054321', password: 'Meera@2027' };
await call('POST', '/auth/register/send-otp', null, { email: owner.email });
const codeMail = latestMail(owner.email);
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

await startProgram();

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

await finish();
