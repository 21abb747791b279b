import { fireEvent, render, screen } from '@testing-library/react';
import type { PatientReport, ReportAnalysis } from '../../records';
import { ReportAnalysisPanel } from './ReportAnalysisPanel';

const report = (id: string, aiAnalysis: ReportAnalysis | null, fileType = 'application/pdf'): PatientReport => ({
  id,
  fileName: `${id}.pdf`,
  fileType,
  blobUrl: `https://service.test/reports/${id}`,
  uploadedAt: '2026-03-12T10:00:00Z',
  aiAnalysis,
});

describe('ReportAnalysisPanel', () => {
  it('shows nothing while no report has an analysis', () => {
    const { container } = render(<ReportAnalysisPanel reports={[report('a', null)]} />);
    expect(container.innerHTML).toBe('');
  });

  it('takes an analysis with missing or null lists, and opens one report at a time', () => {
    const sparse = { summary: 'This report cannot be read: no text was found in it.', clinicalNotes: '', redFlags: null } as ReportAnalysis;
    const full: ReportAnalysis = {
      summary: '1 lab value read',
      clinicalNotes: 'Read from the text of the PDF.',
      trends: ['LFT abnormal'],
      extractedValues: [{ parameter: 'Serum Potassium', value: '6.8', unit: 'mmol/L', normalRange: '3.5–5.1', status: 'critical' }],
    };
    render(<ReportAnalysisPanel reports={[report('scan', sparse), report('none', null), report('labs', full)]} />);
    expect(screen.getByText('2 reports analyzed')).toBeTruthy();
    expect(screen.getByText('This report cannot be read: no text was found in it.')).toBeTruthy();
    expect(screen.getByText('LFT abnormal').closest('[data-trend]')?.getAttribute('data-trend')).toBe('worsening');

    fireEvent.click(screen.getByRole('button', { name: 'labs.pdf' }));
    expect(screen.getByRole('row', { name: /Serum Potassium/ }).textContent).toContain('6.8 mmol/L');
    expect(screen.getByText('CRITICAL')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'scan.pdf' }));
    expect(screen.queryByRole('table')).toBeNull();
    expect(screen.getByRole('button', { name: 'scan.pdf' }).getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByRole('button', { name: 'labs.pdf' }).getAttribute('aria-expanded')).toBe('false');
  });
});
