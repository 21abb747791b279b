// A representative onboards a doctor with the clinic and logs a visit; the doctor sets up the
// account from the mailed link and signs in; once the operator switches the sidebar placement
// on, the doctor's sidebar names the partner.
import { test, expect, ownService, shots, watchPage } from '../fixtures';
import { demo, demoPassword } from '../support/service';
import { openSignedIn, storeSignIn } from '../support/signedIn';

const service = ownService();

test('a representative onboards a doctor who then works as a sponsored clinic', async ({ browser }) => {
  test.setTimeout(90_000);
  const svc = service();
  const { page, problems, context } = await openSignedIn(browser, svc, demo.rep, '/pharma/doctors');
  await expect(page.getByRole('heading', { name: 'Doctors (0)' })).toBeVisible();
  await expect(page.getByText('No doctors onboarded yet. Click "Add Doctor" to start.')).toBeVisible();
  await page.getByRole('button', { name: 'Add Doctor' }).click();
  const form = page.getByRole('form', { name: 'Onboard a doctor' });
  const fill = (label: string, value: string) => form.getByLabel(label, { exact: true }).fill(value);
  await fill('Clinic Name *', 'Shree Clinic');
  await fill('Clinic Phone *', '02024445566');
  await fill('Clinic Email *', 'desk@shree.example');
  await fill('Pincode *', '411004');
  await fill('Address *', '4 FC Road, Shivajinagar');
  await fill('City *', 'Pune');
  await fill('State *', 'Maharashtra');
  await fill('District', 'Pune');
  await fill('Doctor Name *', 'Dr. Asha Kale');
  await fill('Doctor Email *', 'asha@shree.example');
  await form.getByLabel('Qualification').selectOption('MBBS');
  await page.screenshot({ path: `${shots}/pharma-onboard.png`, fullPage: true });
  await form.getByRole('button', { name: 'Onboard Doctor' }).click();
  await expect(page.getByRole('heading', { name: 'Doctors (1)' })).toBeVisible();
  await expect(page.getByRole('row', { name: /Dr\. Asha Kale/ }).getByText('Active')).toBeVisible();

  await page.goto(`${svc.baseUrl}/pharma/visits`);
  await page.getByRole('button', { name: 'Log Visit' }).click();
  const visit = page.getByRole('form', { name: 'Log a visit' });
  await visit.getByLabel('Doctor *').selectOption({ label: 'Dr. Asha Kale (MBBS)' });
  await visit.getByLabel('Products Discussed').fill('Zenpara, , Zencet');
  await visit.getByLabel('Medicine name').fill('Zenpara 650');
  await visit.getByLabel('Qty').fill('5');
  await visit.getByLabel('Medicine name').press('Enter');
  await expect(visit.getByText('Zenpara 650 × 5')).toBeVisible();
  await visit.getByLabel('Visit Notes').fill('Asked for more samples');
  await visit.getByRole('button', { name: 'Save Visit' }).click();
  const card = page.getByRole('button', { name: /Dr\. Asha Kale/ });
  await expect(card.getByText('2 products')).toBeVisible();
  await card.click();
  await expect(page.getByText('Asked for more samples')).toBeVisible();
  await page.screenshot({ path: `${shots}/pharma-visits.png`, fullPage: true });

  // The doctor sets up the account from the mailed link and signs in.
  const mail = await svc.waitForMail('asha@shree.example');
  const invitee = await browser.newContext();
  const setup = await invitee.newPage();
  await watchPage(setup, problems, 'doctor ');
  await setup.goto(mail.link!);
  await setup.getByLabel('New Password').fill('Asha@2027');
  await setup.getByLabel('Confirm Password').fill('Asha@2027');
  await setup.getByRole('button', { name: 'Set Password & Continue' }).click();
  await expect(setup.getByText('Account Ready!')).toBeVisible();
  await invitee.close();
  const doctor = await svc.login('asha@shree.example', 'Asha@2027');
  expect(doctor.user).toMatchObject({ role: 'admin', pharmaSponsored: true, onboardingComplete: true });

  // The operator switches the sidebar placement on.
  await svc.call('POST', '/auth/login', { body: { identifier: demo.superadmin, password: demoPassword } });
  const code = (await svc.waitForMail(demo.superadmin, undefined, 20_000)).code;
  const op = await svc.call('POST', '/auth/verify-superadmin-otp', { body: { email: demo.superadmin, otp: code } });
  const companies = await svc.call('GET', '/pharma/companies', { token: op.body.token });
  const zenova = companies.body.find((c: { name: string }) => c.name === 'Zenova Pharma');
  const saved = await svc.call('PATCH', `/pharma/companies/${zenova.id}`, {
    token: op.body.token,
    body: { name: zenova.name, brandName: 'Zenova', brandTagline: 'Care, every day', contactEmail: 'care@zenova.example', contactPhone: '02012345678', address: '1 Baner Road', city: 'Pune', state: 'Maharashtra', pincode: '411045', brandingConfig: { showInSidebar: true }, isActive: true },
  });
  expect(saved.status).toBe(200);

  const doctorContext = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await storeSignIn(doctorContext, doctor.token, doctor.user);
  const home = await doctorContext.newPage();
  await watchPage(home, problems, 'doctor ');
  await home.goto(`${svc.baseUrl}/doctor/dashboard`);
  await expect(home.getByRole('navigation', { name: 'Main' }).getByText('Zenova', { exact: true })).toBeVisible();
  await home.screenshot({ path: `${shots}/pharma-sponsored-doctor.png` });
  expect(problems).toEqual([]);
  await doctorContext.close();
  await context.close();
});
