import { headerTint, previewScale, requestBody, resetCopy, steppedFontSize, withLoaded } from './prescriptionTemplate';

describe('the prescription template rules', () => {
  it.each([
    ['#2563eb', '#f4f7fe'],
    ['#000000', '#f2f2f2'],
    ['#ffffff', '#ffffff'],
    ['#DC2626', '#fdf4f4'],
    ['blue', '#f5f5f5'],
  ])('tints %s towards white as %s', (accent, tint) => {
    expect(headerTint(accent)).toBe(tint);
  });

  it('scales the preview page by paper size', () => {
    expect(previewScale('A5')).toMatchObject({ maxWidth: 420, aspectRatio: '148 / 210', titleFactor: 0.55, watermark: 28 });
    expect(previewScale('A4')).toMatchObject({ maxWidth: 560, aspectRatio: '210 / 297', titleFactor: 0.7, watermark: 38 });
    expect(previewScale('A5').text.rx).toBe(14);
    expect(previewScale('A4').text.rx).toBe(18);
  });

  it('keeps the header size within 12 to 28', () => {
    expect(steppedFontSize(28, 1)).toBe(28);
    expect(steppedFontSize(12, -1)).toBe(12);
    expect(steppedFontSize(18, 1)).toBe(19);
  });

  it('lays the reply over the defaults, never sends the clinic fields, and resets to the clinic letterhead', () => {
    const copy = withLoaded({ accentColor: '#059669', clinicName: 'Arogya Clinic', clinicAddress: 'FC Road', clinicCity: 'Pune', clinicId: 'c-1', clinicPhone: null });
    expect(copy.accentColor).toBe('#059669');
    expect(copy.footerText).toBe('Thank you for visiting us.');
    const body = requestBody(copy);
    for (const key of ['clinicName', 'clinicAddress', 'clinicCity', 'clinicPhone', 'clinicEmail', 'clinicId']) expect(body).not.toHaveProperty(key);
    expect(body).toHaveProperty('logoData', null);
    const reset = resetCopy(copy);
    expect(reset).toMatchObject({ accentColor: '#2563eb', headerText: 'Arogya Clinic', headerSubtitle: 'FC Road, Pune', clinicId: 'c-1' });
    expect(resetCopy(withLoaded({ clinicCity: 'Pune' }))).toMatchObject({ headerText: '', headerSubtitle: 'Pune' });
  });
});
