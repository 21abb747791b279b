import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { notices } from '../core/notices';
import StaffRegisterPage, { REPORT_UPLOAD_FAILED } from './StaffRegisterPage';
import { fakeService, patientRecord, renderSignedIn, TOKEN, visits, type Routes } from './testKit';

const oneDoctor = [{ id: 'd-1', name: 'Asha Rao' }];
const twoDoctors = [
  { id: 'd-1', name: 'Asha Rao' },
  { id: 'd-2', name: 'Dr. Vikram Shah' },
];

function service(over: Routes = {}) {
  return fakeService({
    'GET /queue/doctors': () => ({ body: oneDoctor }),
    'GET /patients/lookup': () => ({ body: { found: false } }),
    'POST /patients': (c) => ({ body: { ...patientRecord, id: 'p-new', name: c.json?.name } }),
    'POST /queue/add': () => ({ body: { tokenNumber: 1 } }),
    'POST /reports/p-new': () => ({ status: 201, body: {} }),
    ...over,
  });
}

const phoneField = () => screen.getByPlaceholderText('Enter 10-digit phone number');
const submitButton = () => screen.getByRole('button', { name: /Register Patient & Generate Token|Registering/ });

async function openPage(over: Routes = {}) {
  const svc = service(over);
  const user = userEvent.setup();
  renderSignedIn(<StaffRegisterPage />, '/staff/register');
  await waitFor(() => expect(svc.find('GET', '/queue/doctors')).toHaveLength(1));
  return { svc, user };
}

async function fillNewPatient(user: ReturnType<typeof userEvent.setup>) {
  await user.type(await screen.findByLabelText('Patient Name'), 'Sita Devi');
  await user.type(screen.getByLabelText('Age'), '31');
  await user.type(screen.getByLabelText("Symptoms (Today's Visit)"), 'Fever for two days');
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe('phone lookup', () => {
  it('looks up at the tenth digit only, and an edit discards the result', async () => {
    const { svc, user } = await openPage({
      'GET /patients/lookup': () => ({ body: { found: true, patient: patientRecord, consultations: visits(8) } }),
    });
    expect(phoneField()).toHaveFocus();
    await user.type(phoneField(), '98765a4321');
    expect(phoneField()).toHaveValue('987654321');
    expect(screen.getByText('9/10')).toBeInTheDocument();
    expect(svc.find('GET', '/patients/lookup')).toHaveLength(0);

    await user.type(phoneField(), '0');
    expect(await screen.findByText('Returning Patient Found')).toBeInTheDocument();
    expect(svc.find('GET', '/patients/lookup')[0].query.get('phone')).toBe('9876543210');
    // Eight visits on record: the heading counts three and three are listed.
    expect(screen.getByText('Last 3 Visit(s)')).toBeInTheDocument();
    expect(screen.getAllByText(/^Diagnosis \d$/)).toHaveLength(3);
    expect(screen.getAllByText('Dr. Asha Rao')).toHaveLength(3);
    expect(screen.getByText('172 cm')).toBeInTheDocument();
    expect(screen.getByText("Add Today's Visit")).toBeInTheDocument();

    await user.type(phoneField(), '{Backspace}');
    expect(screen.queryByText('Returning Patient Found')).not.toBeInTheDocument();
    expect(screen.queryByText("Add Today's Visit")).not.toBeInTheDocument();
    expect(svc.find('GET', '/patients/lookup')).toHaveLength(1);

    await user.type(phoneField(), '1');
    await waitFor(() => expect(svc.find('GET', '/patients/lookup')).toHaveLength(2));
    expect(svc.find('GET', '/patients/lookup')[1].query.get('phone')).toBe('9876543211');
  });

  it('keeps only the digits of a pasted number and looks it up at once', async () => {
    const { svc, user } = await openPage();
    await user.click(phoneField());
    await user.paste('98765-43210 ');
    expect(phoneField()).toHaveValue('9876543210');
    expect(await screen.findByText('Step 2: Patient Details')).toBeInTheDocument();
    expect(svc.find('GET', '/patients/lookup').map((c) => c.query.get('phone'))).toEqual(['9876543210']);
  });

  it('treats a failed lookup as a new patient without a message', async () => {
    const { user } = await openPage({ 'GET /patients/lookup': () => ({ status: 500, body: { error: 'Database down' } }) });
    await user.type(phoneField(), '9876543210');
    expect(await screen.findByText('Step 2: Patient Details')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});

describe('doctor choice', () => {
  it('selects the only doctor without showing a card and queues the visit for them', async () => {
    const { svc, user } = await openPage();
    expect(screen.queryByText('Select Doctor')).not.toBeInTheDocument();
    await user.type(phoneField(), '9876543210');
    await fillNewPatient(user);
    await user.click(submitButton());
    expect(await screen.findByText('Token #1')).toBeInTheDocument();
    expect(screen.getByText('Doctor: Dr. Asha Rao')).toBeInTheDocument();
    expect(svc.find('POST', '/queue/add')[0].json).toEqual({
      patientId: 'p-new',
      symptoms: 'Fever for two days',
      doctorId: 'd-1',
      doctorName: 'Asha Rao',
    });
  });

  it('keeps the submit disabled with two doctors until one is picked', async () => {
    const { svc, user } = await openPage({ 'GET /queue/doctors': () => ({ body: twoDoctors }) });
    expect(await screen.findByText('Please select a doctor before registering')).toBeInTheDocument();
    await user.type(phoneField(), '9876543210');
    await fillNewPatient(user);
    expect(submitButton()).toBeDisabled();

    await user.click(screen.getByRole('button', { name: /Dr\. Vikram Shah/ }));
    expect(screen.queryByText('Please select a doctor before registering')).not.toBeInTheDocument();
    await user.click(submitButton());
    await screen.findByText('Token #1');
    expect(svc.find('POST', '/queue/add')[0].json).toMatchObject({ doctorId: 'd-2', doctorName: 'Dr. Vikram Shah' });
  });

  it('registers without a doctor when the list cannot be loaded', async () => {
    const { svc, user } = await openPage({ 'GET /queue/doctors': () => ({ status: 500, body: {} }) });
    await user.type(phoneField(), '9876543210');
    await fillNewPatient(user);
    await user.click(submitButton());
    await screen.findByText('Token #1');
    expect(svc.find('POST', '/queue/add')[0].json).toEqual({ patientId: 'p-new', symptoms: 'Fever for two days' });
    expect(screen.queryByText(/^Doctor:/)).not.toBeInTheDocument();
  });
});

describe('patient body', () => {
  it('sends a returning patient under the stored name, age and gender, without email', async () => {
    const { svc, user } = await openPage({
      'GET /patients/lookup': () => ({ body: { found: true, patient: patientRecord, consultations: [] } }),
      'POST /patients': () => ({ body: patientRecord }),
      'POST /queue/add': () => ({ body: { tokenNumber: 4 } }),
    });
    await user.type(phoneField(), '9876543210');
    await user.type(await screen.findByLabelText("Symptoms (Today's Visit)"), 'Cough');
    expect(screen.queryByLabelText('Patient Name')).not.toBeInTheDocument();
    await user.click(submitButton());
    expect(await screen.findByText('Token #4')).toBeInTheDocument();
    expect(screen.getByText('Ravi Kumar')).toBeInTheDocument();
    expect(svc.find('POST', '/patients')[0].json).toEqual({
      name: 'Ravi Kumar',
      age: 42,
      gender: 'MALE',
      phone: '9876543210',
      dob: '1983-05-01',
      symptoms: 'Cough',
    });
  });

  it('leaves an empty email and date of birth out of a new patient', async () => {
    const { svc, user } = await openPage();
    await user.type(phoneField(), '9123456789');
    await fillNewPatient(user);
    await user.selectOptions(screen.getByLabelText('Gender'), 'FEMALE');
    await user.click(submitButton());
    await screen.findByText('Token #1');
    expect(svc.find('POST', '/patients')[0].json).toEqual({
      name: 'Sita Devi',
      age: 31,
      gender: 'FEMALE',
      phone: '9123456789',
      symptoms: 'Fever for two days',
    });
  });

  it('shows the service error and keeps every entry when registration fails', async () => {
    const { svc, user } = await openPage({ 'POST /queue/add': () => ({ status: 400, body: { error: 'Doctor is on leave today' } }) });
    await user.type(phoneField(), '9123456789');
    await fillNewPatient(user);
    await user.click(submitButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('Doctor is on leave today');
    expect(screen.getByLabelText('Patient Name')).toHaveValue('Sita Devi');
    expect(screen.getByLabelText("Symptoms (Today's Visit)")).toHaveValue('Fever for two days');
    expect(submitButton()).toBeEnabled();
    expect(svc.find('POST', '/patients')).toHaveLength(1);
  });

  it('saves an edited returning patient and registers under the new values', async () => {
    const { svc, user } = await openPage({
      'GET /patients/lookup': () => ({ body: { found: true, patient: patientRecord, consultations: [] } }),
      'PATCH /patients/p-1': () => ({ body: {} }),
      'POST /patients': () => ({ body: { ...patientRecord, name: 'Ravi K' } }),
    });
    await user.type(phoneField(), '9876543210');
    await user.click(await screen.findByRole('button', { name: 'Edit' }));
    const name = screen.getByLabelText('Name');
    await user.clear(name);
    await user.type(name, 'Ravi K');
    await user.clear(screen.getByLabelText('Weight (kg)'));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Save' })).not.toBeInTheDocument());
    expect(svc.find('PATCH', '/patients/p-1')[0].json).toEqual({
      name: 'Ravi K',
      age: 42,
      gender: 'MALE',
      height: 172,
      weight: null,
      dob: '1983-05-01',
    });
    expect(screen.queryByText('70.5 kg')).not.toBeInTheDocument();

    await user.type(screen.getByLabelText("Symptoms (Today's Visit)"), 'Cough');
    await user.click(submitButton());
    await screen.findByText('Token #1');
    expect(svc.find('POST', '/patients')[0].json).toMatchObject({ name: 'Ravi K', age: 42 });
  });
  it('keeps the edit form open with the reason when saving fails', async () => {
    const { user } = await openPage({
      'GET /patients/lookup': () => ({ body: { found: true, patient: patientRecord, consultations: [] } }),
      'PATCH /patients/p-1': () => ({ status: 500, body: {} }),
    });
    await user.type(phoneField(), '9876543210');
    await user.click(await screen.findByRole('button', { name: 'Edit' }));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to update patient');
    expect(screen.getByLabelText('Name')).toHaveValue('Ravi Kumar');
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByText('172 cm')).toBeInTheDocument();
  });
});

describe('report uploads', () => {
  it('keeps the token when an upload fails and warns to re-upload', async () => {
    const warning = vi.spyOn(notices, 'warning');
    const { svc, user } = await openPage({ 'POST /reports/p-new': () => ({ status: 415, body: { error: 'File type not allowed' } }) });
    await user.type(phoneField(), '9123456789');
    await fillNewPatient(user);
    const pdf = new File([new Uint8Array(3000)], 'cbc.pdf', { type: 'application/pdf' });
    const xray = new File([new Uint8Array(10)], 'xray.png', { type: 'image/png' });
    await user.upload(screen.getByTestId('report-files'), [pdf, xray]);
    expect(screen.getByText('cbc.pdf')).toBeInTheDocument();
    expect(screen.getByText('3 KB')).toBeInTheDocument();
    await user.click(submitButton());

    expect(await screen.findByText('Token #1')).toBeInTheDocument();
    await waitFor(() => expect(warning).toHaveBeenCalledWith(REPORT_UPLOAD_FAILED));
    const uploads = svc.find('POST', '/reports/p-new');
    expect(uploads).toHaveLength(2);
    expect((uploads[0].form?.get('file') as File).name).toBe('cbc.pdf');
    expect(uploads[0].form?.get('symptoms')).toBe('Fever for two days');
    expect(uploads[0].form?.get('patientAge')).toBe('31');
    expect(uploads[0].form?.get('patientGender')).toBe('MALE');
    expect(screen.getByText('Token #1')).toBeInTheDocument();
  });

  it('Register Another clears the page but keeps the chosen doctor', async () => {
    const { user } = await openPage({ 'GET /queue/doctors': () => ({ body: twoDoctors }) });
    await user.click(await screen.findByRole('button', { name: /Dr\. Vikram Shah/ }));
    await user.type(phoneField(), '9123456789');
    await fillNewPatient(user);
    await user.click(submitButton());
    await user.click(await screen.findByRole('button', { name: 'Register Another' }));
    expect(phoneField()).toHaveValue('');
    expect(screen.getByRole('button', { name: /Dr\. Vikram Shah/ })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.queryByText('Step 2: Patient Details')).not.toBeInTheDocument();
  });
});

// A recorder that hands over one chunk of the given size when stopped.
function fakeRecorder(chunkBytes: number) {
  const tracks = [{ stop: vi.fn() }];
  class FakeRecorder {
    static isTypeSupported = () => true;
    state = 'inactive';
    ondataavailable: ((e: { data: Blob }) => void) | null = null;
    onstop: (() => void) | null = null;
    start() {
      this.state = 'recording';
    }
    stop() {
      this.state = 'inactive';
      this.ondataavailable?.({ data: new Blob([new Uint8Array(chunkBytes)]) });
      this.onstop?.();
    }
  }
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: vi.fn(async () => ({ getTracks: () => tracks })) },
  });
  class FakeOfflineAudioContext {
    async decodeAudioData() {
      return { getChannelData: () => new Float32Array([0, 0.5, -0.5]) };
    }
  }
  vi.stubGlobal('OfflineAudioContext', FakeOfflineAudioContext);
  return tracks;
}

describe('voice input', () => {
  async function dictate(chunkBytes: number, over: Routes = {}) {
    const tracks = fakeRecorder(chunkBytes);
    const opened = await openPage(over);
    await opened.user.type(phoneField(), '9123456789');
    await opened.user.type(await screen.findByLabelText("Symptoms (Today's Visit)"), 'Headache');
    await opened.user.click(screen.getByRole('button', { name: 'Speak' }));
    expect(await screen.findByText('Recording... speak in any language (English, Hindi, Marathi)')).toBeInTheDocument();
    await opened.user.click(screen.getByRole('button', { name: 'Stop' }));
    return { ...opened, tracks };
  }

  it('drops a recording under 1000 bytes without a call or a message', async () => {
    const { svc, tracks } = await dictate(999);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Speak' })).toBeEnabled());
    expect(tracks[0].stop).toHaveBeenCalled();
    expect(svc.calls.filter((c) => c.path.endsWith('/transcribe'))).toHaveLength(0);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.getByLabelText("Symptoms (Today's Visit)")).toHaveValue('Headache');
  });

  it('sends the WAV with the bearer token and appends the cleaned text', async () => {
    const { svc } = await dictate(4000, {
      'POST /kiosk/org-1/transcribe': () => ({ body: { text: 'sar dard', cleaned: 'Severe headache since morning' } }),
    });
    await waitFor(() =>
      expect(screen.getByLabelText("Symptoms (Today's Visit)")).toHaveValue('Headache Severe headache since morning'),
    );
    const [call] = svc.find('POST', '/kiosk/org-1/transcribe');
    expect(call.headers.get('Authorization')).toBe(`Bearer ${TOKEN}`);
    const audio = call.form?.get('audio') as File;
    expect(audio.name).toBe('recording.wav');
    expect(audio.size).toBe(44 + 3 * 2);
  });

  it('shows the failure text for three seconds when transcription fails', async () => {
    await dictate(4000, { 'POST /kiosk/org-1/transcribe': () => ({ status: 503, body: { error: 'No recogniser' } }) });
    expect(await screen.findByText('Voice recognition failed. Please type the symptoms.')).toBeInTheDocument();
    expect(screen.getByLabelText("Symptoms (Today's Visit)")).toHaveValue('Headache');
    await waitFor(() => expect(screen.queryByText('Voice recognition failed. Please type the symptoms.')).not.toBeInTheDocument(), {
      timeout: 4000,
    });
  });

  it('tells the receptionist when the microphone is refused', async () => {
    fakeRecorder(0);
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { getUserMedia: vi.fn(async () => Promise.reject(new DOMException('denied', 'NotAllowedError'))) },
    });
    const { user } = await openPage();
    await user.type(phoneField(), '9123456789');
    await user.click(await screen.findByRole('button', { name: 'Speak' }));
    const alert = await screen.findByRole('alert');
    expect(within(alert).getByText('Microphone access denied. Please allow microphone permission.')).toBeInTheDocument();
    await act(async () => {});
  });
});
