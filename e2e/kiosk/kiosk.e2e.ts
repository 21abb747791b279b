// The self-service kiosk: a tablet activated with clinic credentials registers a patient whom the
// doctor then sees; a phone that scanned the code registers a returning patient only after the
// date-of-birth check, and sees the queue with masked names.
import { test, expect, ownService, shots, watchPage } from '../fixtures';
import { openSignedIn } from '../support/signedIn';
import { demo, demoPassword } from '../support/service';

const service = ownService();

test('a kiosk signs in and registers a patient who appears on the doctor\'s dashboard', async ({ browser }) => {
  const { user } = await service().login(demo.staff);
  const context = await browser.newContext({ viewport: { width: 768, height: 1024 } });
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, 'kiosk ');
  await page.goto(`${service().baseUrl}/kiosk/${user.orgId}`);

  await expect(page.getByRole('heading', { name: 'Kiosk Login' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Sign In' })).toBeDisabled();
  await page.getByLabel('Email').fill(demo.staff);
  await page.getByLabel('Password', { exact: true }).fill('wrong-password');
  await page.getByRole('button', { name: 'Sign In' }).click();
  await expect(page.getByText('Invalid credentials. Please try again.')).toBeVisible();
  await page.screenshot({ path: `${shots}/kiosk-login-tablet.png` });
  // The browser reports the refused sign-in as a failed load.
  problems.splice(0, problems.length, ...problems.filter((p) => !/status of 401/.test(p)));
  await page.getByLabel('Password', { exact: true }).fill(demoPassword);
  await page.getByRole('button', { name: 'Sign In' }).click();

  await expect(page.getByRole('heading', { name: 'Patient Self-Registration' })).toBeVisible();
  await expect(page.getByText('Please select a doctor')).toBeVisible();
  await page.getByRole('button', { name: /Dr\. Rohan Mehta/ }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Dr. Rohan Mehta' })).toBeVisible();
  await page.getByLabel('Phone Number *').fill('98x7654-3210');
  await expect(page.getByLabel('Phone Number *')).toHaveValue('9876543210');
  await expect(page.getByText('New patient -- please fill in your details below')).toBeVisible();
  await page.getByLabel('Full Name *').fill('Kavita Deshmukh');
  await page.getByLabel('Age').fill('34');
  await page.getByLabel('Gender').selectOption('FEMALE');
  await page.getByRole('button', { name: /^Fever/ }).click();
  await page.getByRole('tab', { name: /Head & Throat/ }).click();
  await page.getByRole('button', { name: /^Headache/ }).click();
  await page.getByPlaceholder('Any other symptoms? (optional)').fill(' since 2 days ');
  await page.screenshot({ path: `${shots}/kiosk-register-tablet.png`, fullPage: true });
  await page.getByRole('button', { name: 'Register & Get Token' }).click();

  await expect(page.getByRole('heading', { name: 'Registration Successful!' })).toBeVisible();
  await expect(page.getByText('Kavita Deshmukh').first()).toBeVisible();
  await expect(page.getByText('Position #1 in queue')).toBeVisible();
  await page.screenshot({ path: `${shots}/kiosk-success-tablet.png`, fullPage: true });

  const doctor = await openSignedIn(browser, service(), demo.doctor, '/doctor/dashboard');
  await expect(doctor.page.getByText('Kavita Deshmukh').first()).toBeVisible();
  const { token } = await service().login(demo.staff);
  const queue = await service().call('GET', '/queue', { token });
  expect(queue.body).toEqual([expect.objectContaining({ source: 'kiosk', symptoms: 'Fever, Headache, since 2 days' })]);

  await page.getByRole('button', { name: 'View Queue' }).click();
  await expect(page.getByRole('heading', { name: 'Waiting Queue (1)' })).toBeVisible();
  await expect(page.getByText('34y, Female')).toBeVisible();
  await page.screenshot({ path: `${shots}/kiosk-queue-tablet.png`, fullPage: true });
  await page.getByRole('button', { name: 'Logout' }).click();
  await expect(page.getByRole('heading', { name: 'Kiosk Login' })).toBeVisible();
  expect([...problems, ...doctor.problems]).toEqual([]);
  await doctor.context.close();
  await context.close();
});

test('a phone registers a returning patient only after the date-of-birth check', async ({ browser }) => {
  const admin = await service().login(demo.admin);
  expect((await service().call('PATCH', '/clinic/profile', { token: admin.token, body: { kioskEnabled: true } })).status).toBe(200);
  const staff = await service().login(demo.staff);
  const created = await service().call('POST', '/patients', {
    token: staff.token,
    body: { name: 'Ramesh Patil', age: 61, gender: 'MALE', phone: '9822011223', dob: '1964-08-15', email: 'ramesh@example.in' },
  });
  expect(created.status).toBe(201);
  const waiting = await service().call('POST', '/patients', { token: staff.token, body: { name: 'Sunil Kale', age: 45, gender: 'MALE', phone: '9822033445' } });
  expect((await service().call('POST', '/queue/add', { token: staff.token, body: { patientId: waiting.body.id, symptoms: 'Cough' } })).status).toBe(201);

  const context = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const problems: string[] = [];
  await watchPage(page, problems, 'phone ');
  const scripts: string[] = [];
  page.on('request', (r) => scripts.push(r.url()));
  await page.goto(`${service().baseUrl}/kiosk/${admin.user.orgId}?ref=qr`);

  await expect(page.getByRole('heading', { name: 'Patient Self-Registration' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Logout' })).toHaveCount(0);
  await expect(page.getByText('S*** K***')).toBeVisible();
  await page.getByRole('button', { name: /Dr\. Priya Iyer/ }).click();
  // A number the clinic does not know gets the same question: the page tells no one whose
  // number is on record. A new patient goes straight on to the form.
  await page.getByLabel('Phone Number *').fill('9822099887');
  await expect(page.getByText('Been here before?', { exact: false })).toBeVisible();
  await page.getByRole('button', { name: 'New patient' }).click();
  await expect(page.getByText('New patient -- please fill in your details below')).toBeVisible();
  await page.getByLabel('Phone Number *').fill('9822011223');
  await expect(page.getByText('Been here before?', { exact: false })).toBeVisible();
  await expect(page.getByText('Ramesh')).toHaveCount(0);
  await page.getByLabel('Date of Birth').fill('1964-08-16');
  await page.getByRole('button', { name: 'Continue' }).click();
  await expect(page.getByText('The date of birth does not match our records')).toBeVisible();
  problems.splice(0, problems.length, ...problems.filter((p) => !/status of 400/.test(p)));
  await page.getByLabel('Date of Birth').fill('1964-08-15');
  await page.getByRole('button', { name: 'Continue' }).click();

  await expect(page.getByText('Welcome back, Ramesh Patil!')).toBeVisible();
  await expect(page.getByLabel('Full Name *')).toHaveValue('Ramesh Patil');
  await expect(page.getByLabel('Email (Optional)')).toHaveValue('ramesh@example.in');
  await expect(page.getByLabel('Date of Birth')).toHaveValue('');
  await page.getByRole('button', { name: /^Fever/ }).click();
  await page.screenshot({ path: `${shots}/kiosk-register-phone.png`, fullPage: true });
  await page.getByRole('button', { name: 'Register & Get Token' }).click();
  await expect(page.getByRole('heading', { name: 'Registration Successful!' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'View Queue' })).toHaveCount(0);
  await expect(page.getByText('R*** P***')).toBeVisible();
  await page.screenshot({ path: `${shots}/kiosk-success-phone.png`, fullPage: true });

  const queue = await service().call('GET', '/queue', { token: staff.token });
  expect(queue.body.at(-1)).toMatchObject({ source: 'kiosk-qr', patient: { name: 'Ramesh Patil' } });
  expect(scripts.filter((u) => /qrcode|speech|KioskLive/i.test(u))).toEqual([]);
  expect(problems).toEqual([]);
  await context.close();
});
