// The clinic's dashboard in the desktop program (run by driven.sh): the administrator signs in
// and lands on it; its tiles, the live queue and the week's chart draw, the credit balance shows,
// and the page meets no error or content-policy violation.
import { button, click, find, finish, heading, run, screenshot, shots, startProgram, step, type } from './webdriver.mjs';

await startProgram();

await step('the administrator signs in and the dashboard draws its figures, queue, chart and credits', async () => {
  await type("//*[@id='identifier']", 'admin@demo.halvora.in');
  await type("//*[@id='password']", 'Demo@1234');
  await click(button('Sign In'));
  await find("//*[normalize-space()='Patients Today']");
  await find(heading('Live Queue'));
  await find("//*[contains(normalize-space(), 'Patient Footfall')]");
  await find("//*[starts-with(normalize-space(), 'WhatsApp Credits')]");
  // The week's chart is drawn (recharts puts its bars into an svg).
  await find("//*[contains(normalize-space(), 'Patient Footfall')]/ancestor::section[1]//*[name()='svg']");
  await screenshot(`${shots}/admin-dashboard.png`);
});

await step('the page met no error or policy violation', async () => {
  const seen = await run('return window.__smoke');
  if (seen && (seen.errors.length || seen.violations.length)) throw new Error(JSON.stringify(seen));
});

await finish();
