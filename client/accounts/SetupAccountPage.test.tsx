import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { addDegree, degreeSuggestions, qualificationOf } from '../records';
import { setupStrength } from './authText';
import SetupAccountPage from './SetupAccountPage';

function openPage(path: string, respond: (path: string, body: Record<string, unknown>) => Response) {
  const calls: Array<{ path: string; body: Record<string, unknown> }> = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const call = { path: String(input).replace(/^.*?\/api/, ''), body: init?.body ? JSON.parse(String(init.body)) : {} };
      calls.push(call);
      return respond(call.path, call.body);
    }),
  );
  render(
    <MemoryRouter initialEntries={[path]}>
      <SetupAccountPage />
    </MemoryRouter>,
  );
  return calls;
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

afterEach(() => vi.unstubAllGlobals());

describe('degree chips', () => {
  it('offers standard keys by key or specialization, and the typed text as a custom degree', () => {
    expect(degreeSuggestions('bams', []).standard.map((s) => s.key)).toEqual(['BAMS']);
    expect(degreeSuggestions('bams', []).custom).toBeNull();
    expect(degreeSuggestions('Dentis', []).standard.map((s) => s.key)).toEqual(['BDS', 'MDS']);
    expect(degreeSuggestions('', ['MBBS']).standard.map((s) => s.key)).not.toContain('MBBS');
    expect(degreeSuggestions('FRCS (London)', []).custom).toBe('FRCS (London)');
    expect(degreeSuggestions('MD', ['MD']).custom).toBeNull();
  });

  it.each([
    [['MD', 'Fellowship in Diabetology'], 'MD'],
    [['Fellowship in Diabetology'], 'OTHER'],
    [[], ''],
  ])('%j stands for the qualification "%s"', (chips, qualification) => {
    expect(qualificationOf(chips)).toBe(qualification);
  });

  it('adds a degree once and ignores empty text', () => {
    expect(addDegree(['MD'], ' MD ')).toEqual(['MD']);
    expect(addDegree(['MD'], '  ')).toEqual(['MD']);
    expect(addDegree(['MD'], 'DNB')).toEqual(['MD', 'DNB']);
  });
});

describe('set-up password strength', () => {
  it.each([
    ['abc', 0, 'Weak'],
    ['abcdefgh', 1, 'Weak'],
    ['Abcdefgh', 2, 'Fair'],
    ['Abcdefgh1', 3, 'Good'],
    ['Abcdefgh1!', 4, 'Strong'],
    ['Abcdefgh1!xy', 5, 'Excellent'],
  ])('%s scores %i (%s)', (password, score, label) => {
    expect(setupStrength(password)).toMatchObject({ score, label });
  });
});

describe('account set-up page', () => {
  it('shows the invalid-link card at once, with no call, when the link has no token', () => {
    const calls = openPage('/setup-account', () => Response.json({}));
    expect(screen.getByText('Invalid Setup Link')).toBeTruthy();
    expect(screen.getByText(/missing or invalid/)).toBeTruthy();
    expect(calls).toHaveLength(0);
  });

  it.each([
    [{ valid: false, expired: true }, 'This setup link has expired. Please ask your admin to resend the invitation.'],
    [{ valid: false }, 'This setup link is invalid.'],
  ])('explains a refused link %j', async (answer, message) => {
    openPage('/setup-account?token=t1', () => Response.json(answer));
    expect(await screen.findByText(message)).toBeTruthy();
  });

  it('sends a staff invitee only the token and the password', async () => {
    const calls = openPage('/setup-account?token=t1', (path) =>
      path === '/auth/validate-setup-token' ? Response.json({ valid: true, name: 'Asha', role: 'staff' }) : Response.json({ success: true }),
    );
    expect(await screen.findByText('Welcome, Asha!')).toBeTruthy();
    expect(screen.getByText("You've been invited as Front Desk Staff. Choose a password to get started.")).toBeTruthy();
    expect(screen.queryByText('Doctor Profile')).toBeNull();
    type('New Password', 'Secret#123');
    type('Confirm Password', 'Secret#123');
    fireEvent.click(screen.getByRole('button', { name: 'Set Password & Continue' }));
    expect(await screen.findByText('Account Ready!')).toBeTruthy();
    expect(calls[1]).toEqual({ path: '/auth/setup-account', body: { token: 't1', password: 'Secret#123' } });
  });

  it('sends a doctor the chosen degrees, the qualification and the trimmed registration number', async () => {
    const calls = openPage('/setup-account?token=t2', (path) =>
      path === '/auth/validate-setup-token' ? Response.json({ valid: true, name: 'Dr. Rao', role: 'doctor' }) : Response.json({ success: true }),
    );
    await screen.findByText('Doctor Profile');
    const degrees = screen.getByLabelText('Qualifications & Degrees');
    fireEvent.focus(degrees);
    fireEvent.click(screen.getByRole('button', { name: 'MD General Medicine' }));
    fireEvent.change(degrees, { target: { value: 'Fellowship in Diabetology' } });
    fireEvent.keyDown(degrees, { key: 'Enter' });
    expect(screen.getByText('On prescription: MD, Fellowship in Diabetology')).toBeTruthy();
    expect(screen.getByText('Specialization: General Medicine')).toBeTruthy();
    type('Registration Number', ' MH-12345 ');
    type('New Password', 'Secret#123');
    type('Confirm Password', 'Secret#123');
    fireEvent.click(screen.getByRole('button', { name: 'Set Password & Continue' }));
    await screen.findByText('Account Ready!');
    expect(calls[1].body).toEqual({
      token: 't2',
      password: 'Secret#123',
      qualification: 'MD',
      degree: 'MD, Fellowship in Diabetology',
      registrationNumber: 'MH-12345',
    });
  });

  it('keeps the form and shows the service error when the set-up fails', async () => {
    openPage('/setup-account?token=t3', (path) =>
      path === '/auth/validate-setup-token'
        ? Response.json({ valid: true, role: 'staff' })
        : Response.json({ error: 'This setup link has already been used' }, { status: 400 }),
    );
    await screen.findByText('Set Up Your Account');
    type('New Password', 'Secret#123');
    type('Confirm Password', 'Secret#123');
    fireEvent.click(screen.getByRole('button', { name: 'Set Password & Continue' }));
    expect(await screen.findByText('This setup link has already been used')).toBeTruthy();
    expect((screen.getByLabelText('New Password') as HTMLInputElement).value).toBe('Secret#123');
  });
});
