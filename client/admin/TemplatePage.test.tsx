import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { notices } from '../core/notices';
import { fakeService } from '../frontdesk/testKit';
import TemplatePage, { PREVIEW_PAUSE_MS } from './TemplatePage';

const STORED = { accentColor: '#059669', watermarkText: 'COPY', paperSize: 'A5', logoUrl: null, clinicName: 'Arogya Clinic', clinicId: 'c-1' };

const renderPage = () =>
  render(
    <MemoryRouter>
      <TemplatePage />
    </MemoryRouter>,
  );

describe('the prescription template page', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('keeps Save off after a failed load, so the defaults never overwrite the stored template', async () => {
    let fail = true;
    const service = fakeService({ 'GET /clinic/template': () => (fail ? { status: 500 } : { body: STORED }) });
    renderPage();
    expect(await screen.findByText('Failed to load the prescription template')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Save Template' })).toBeDisabled();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save Template' })).toBeEnabled());
    expect(service.find('PATCH', '/clinic/template')).toHaveLength(0);
  });

  it('draws the preview from the copy and sends every field but the clinic ones', async () => {
    const service = fakeService({
      'GET /clinic/template': () => ({ body: STORED }),
      'PATCH /clinic/template': (call) => ({ body: { ...STORED, ...call.json } }),
    });
    renderPage();
    const page = await screen.findByTestId('template-preview-page');
    await waitFor(() => expect(page).toHaveStyle({ maxWidth: '420px' }));
    expect(screen.getByTestId('template-preview-watermark')).toHaveTextContent('COPY');
    expect(screen.getByTestId('template-preview-table-head').style.backgroundColor).toMatch(/#f3faf8|rgb\(243, 250, 248\)/);

    fireEvent.click(screen.getByRole('tab', { name: 'Style' }));
    fireEvent.click(screen.getByRole('button', { name: 'Accent #dc2626' }));
    fireEvent.change(screen.getByLabelText('Watermark text'), { target: { value: '' } });
    expect(screen.queryByLabelText('Opacity')).not.toBeInTheDocument();
    await waitFor(() => expect(screen.queryByTestId('template-preview-watermark')).not.toBeInTheDocument());
    fireEvent.click(screen.getByRole('button', { name: 'Save Template' }));
    expect(await screen.findByRole('button', { name: 'Saved!' })).toBeInTheDocument();
    const sent = service.find('PATCH', '/clinic/template')[0].json!;
    expect(sent).toMatchObject({ accentColor: '#dc2626', watermarkText: null, watermarkOpacity: 8, paperSize: 'A5', footerText: 'Thank you for visiting us.' });
    expect(sent).not.toHaveProperty('clinicName');
    expect(sent).not.toHaveProperty('clinicId');
    // An edit clears the saved mark.
    fireEvent.click(screen.getByRole('button', { name: 'Accent #059669' }));
    expect(screen.getByRole('button', { name: 'Save Template' })).toBeInTheDocument();
  });

  it("shows the service's reason when a save is refused and keeps the copy", async () => {
    fakeService({
      'GET /clinic/template': () => ({ body: STORED }),
      'PATCH /clinic/template': () => ({ status: 400, body: { error: 'Accent color must be # followed by six hexadecimal digits, e.g. #2563eb' } }),
    });
    const error = vi.spyOn(notices, 'error');
    renderPage();
    await screen.findByTestId('template-preview-page');
    fireEvent.click(screen.getByRole('tab', { name: 'Style' }));
    fireEvent.change(await screen.findByLabelText('Accent color'), { target: { value: 'teal' } });
    expect(screen.getByText('Use # and six hexadecimal digits, e.g. #2563eb')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Save Template' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('Accent color must be # followed by six hexadecimal digits, e.g. #2563eb'));
    expect(screen.getByLabelText('Accent color')).toHaveValue('teal');
    expect(screen.getByRole('button', { name: 'Save Template' })).toBeEnabled();
  });

  it('refuses a logo over 500KB and accepts one of exactly 512000 bytes', async () => {
    fakeService({ 'GET /clinic/template': () => ({ body: STORED }) });
    const error = vi.spyOn(notices, 'error');
    renderPage();
    await screen.findByTestId('template-preview-page');
    const input = screen.getByLabelText('Logo file');
    const file = (size: number) => new File([new Uint8Array(size)], 'logo.png', { type: 'image/png' });
    fireEvent.change(input, { target: { files: [file(512001)] } });
    expect(error).toHaveBeenCalledWith('Logo must be under 500KB');
    expect(screen.queryByRole('img', { name: 'Clinic logo' })).not.toBeInTheDocument();
    fireEvent.change(input, { target: { files: [file(512000)] } });
    const shown = await screen.findAllByRole('img', { name: 'Clinic logo' });
    expect(shown[0].getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    fireEvent.click(screen.getByRole('button', { name: 'Remove logo' }));
    expect(screen.queryByRole('img', { name: 'Clinic logo' })).not.toBeInTheDocument();
    within(screen.getByRole('tablist')).getByRole('tab', { name: 'Header' });
  });

  it('follows typing in the field at once and in the preview once typing pauses', async () => {
    fakeService({ 'GET /clinic/template': () => ({ body: STORED }) });
    renderPage();
    const preview = await screen.findByTestId('template-preview-page');
    await waitFor(() => expect(preview).toHaveTextContent('Clinic Name'));
    vi.useFakeTimers();
    try {
      const title = screen.getByLabelText('Clinic Name / Title');
      let typed = '';
      for (const ch of 'Arogya Family Clinic') {
        typed += ch;
        fireEvent.change(title, { target: { value: typed } });
        await act(async () => {
          await vi.advanceTimersByTimeAsync(PREVIEW_PAUSE_MS / 4);
        });
      }
      expect(title).toHaveValue('Arogya Family Clinic');
      expect(preview).not.toHaveTextContent('Arogya Family Clinic');
      await act(async () => {
        await vi.advanceTimersByTimeAsync(PREVIEW_PAUSE_MS);
      });
      expect(preview).toHaveTextContent('Arogya Family Clinic');
      // A click shows at once.
      fireEvent.click(screen.getByRole('button', { name: 'Right' }));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(0);
      });
      expect(screen.getByText('Arogya Family Clinic').closest('[style*="text-align"]')).toHaveStyle({ textAlign: 'right' });
    } finally {
      vi.useRealTimers();
    }
  });
});
