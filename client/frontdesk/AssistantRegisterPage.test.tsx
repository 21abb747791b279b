import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import AssistantRegisterPage from './AssistantRegisterPage';
import { fakeService, patientRecord, renderSignedIn, visits, type Routes } from './testKit';

function openPage(over: Routes = {}) {
  const svc = fakeService({
    'GET /patients/lookup': () => ({ body: { found: false } }),
    'POST /patients': (c) => ({ body: { ...patientRecord, id: 'p-new', name: c.json?.name } }),
    'POST /queue/add': () => ({ body: { tokenNumber: 2 } }),
    'POST /reports/p-new': () => ({ status: 201, body: {} }),
    ...over,
  });
  const user = userEvent.setup();
  renderSignedIn(<AssistantRegisterPage />, '/assistant/register');
  return { svc, user };
}

const phoneField = () => screen.getByPlaceholderText('Enter 10-digit phone number');
const searchButton = () => screen.getByRole('button', { name: 'Search' });

afterEach(() => {
  vi.unstubAllGlobals();
  window.localStorage.clear();
});

it('looks up only on Search, once ten characters are in', async () => {
  const { svc, user } = openPage({
    'GET /patients/lookup': () => ({ body: { found: true, patient: patientRecord, consultations: visits(1) } }),
  });
  await user.type(phoneField(), '987654321');
  expect(searchButton()).toBeDisabled();
  await user.type(phoneField(), '0');
  expect(svc.find('GET', '/patients/lookup')).toHaveLength(0);
  await user.click(searchButton());
  expect(await screen.findByText('Returning Patient Found')).toBeInTheDocument();
  expect(screen.getByText('Last 1 Visit(s)')).toBeInTheDocument();
  // The short card: no date of birth, height, weight or editing.
  expect(screen.queryByText('172 cm')).not.toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Edit' })).not.toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Speak' })).not.toBeInTheDocument();
});

it('shows why a lookup failed and stays at the phone step', async () => {
  const { user } = openPage({ 'GET /patients/lookup': () => ({ status: 400, body: { error: 'Invalid phone number' } }) });
  await user.type(phoneField(), '12345abcde');
  await user.click(searchButton());
  expect(await screen.findByRole('alert')).toHaveTextContent('Invalid phone number');
  expect(screen.queryByText('Step 2: Patient Details')).not.toBeInTheDocument();
});

it('uploads reports one by one before queueing, without the visit fields', async () => {
  const { svc, user } = openPage();
  await user.type(phoneField(), '9123456789');
  await user.click(searchButton());
  await user.type(await screen.findByLabelText('Patient Name'), 'Sita Devi');
  await user.type(screen.getByLabelText('Age'), '31');
  expect(screen.queryByLabelText('Date of Birth')).not.toBeInTheDocument();
  expect(screen.getByLabelText('Email (Optional)')).toHaveAttribute('placeholder', 'e.g. patient@example.com -- for prescription delivery');
  await user.type(screen.getByLabelText("Symptoms (Today's Visit)"), 'Rash');
  await user.upload(screen.getByTestId('report-files'), [new File(['%PDF'], 'lft.pdf', { type: 'application/pdf' })]);
  await user.click(screen.getByRole('button', { name: 'Register Patient & Generate Token' }));

  expect(await screen.findByText('Token #2')).toBeInTheDocument();
  expect(screen.queryByText(/^Doctor:/)).not.toBeInTheDocument();
  const order = svc.calls.filter((c) => c.method === 'POST').map((c) => c.path);
  expect(order).toEqual(['/patients', '/reports/p-new', '/queue/add']);
  const upload = svc.find('POST', '/reports/p-new')[0].form!;
  expect([...upload.keys()]).toEqual(['file']);
  expect(svc.find('POST', '/queue/add')[0].json).toEqual({ patientId: 'p-new', symptoms: 'Rash' });
});

it('issues no token when a report upload fails', async () => {
  const { svc, user } = openPage({ 'POST /reports/p-new': () => ({ status: 415, body: { error: 'Only JPEG, PNG, WebP or PDF files are accepted' } }) });
  await user.type(phoneField(), '9123456789');
  await user.click(searchButton());
  await user.type(await screen.findByLabelText('Patient Name'), 'Sita Devi');
  await user.type(screen.getByLabelText('Age'), '31');
  await user.type(screen.getByLabelText("Symptoms (Today's Visit)"), 'Rash');
  await user.upload(screen.getByTestId('report-files'), [new File(['x'], 'scan.png', { type: 'image/png' })]);
  await user.click(screen.getByRole('button', { name: 'Register Patient & Generate Token' }));

  expect(await screen.findByRole('alert')).toHaveTextContent('Only JPEG, PNG, WebP or PDF files are accepted');
  expect(svc.find('POST', '/queue/add')).toHaveLength(0);
  expect(screen.queryByText(/Token #/)).not.toBeInTheDocument();
  await waitFor(() => expect(screen.getByRole('button', { name: 'Register Patient & Generate Token' })).toBeEnabled());
});
