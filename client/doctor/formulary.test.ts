import { compositionOf, defaultsLine, formFromDrug, medicinePath, splitKeywords, templateBody, usageTone, type FormularyMedicine } from './formulary';

describe('formulary form rules', () => {
  it.each([
    [{ composition1: 'Paracetamol', composition2: null }, 'Paracetamol'],
    [{ composition1: 'Paracetamol', composition2: '' }, 'Paracetamol'],
    [{ composition1: 'Amoxicillin (500mg)', composition2: 'Clavulanic Acid (125mg)' }, 'Amoxicillin (500mg) + Clavulanic Acid (125mg)'],
    [{ composition1: '', composition2: 'Clavulanic Acid' }, 'Clavulanic Acid'],
    [{}, ''],
  ])('joins the composition %j as %j', (drug, expected) => {
    expect(compositionOf(drug)).toBe(expected);
  });

  it.each([
    [0, 'grey'],
    [2, 'grey'],
    [3, 'blue'],
    [9, 'blue'],
    [10, 'green'],
    [250, 'green'],
  ])('shows %i uses in a %s chip', (count, tone) => {
    expect(usageTone(count)).toBe(tone);
  });

  it.each([
    ['fever, , sore throat ,', ['fever', 'sore throat']],
    ['  ', []],
    ['', []],
    ['cough,cold', ['cough', 'cold']],
  ])('splits the keywords %j', (text, keywords) => {
    expect(splitKeywords(text)).toEqual(keywords);
  });

  it('sends only named rows, the advice only when given, and allows no keywords', () => {
    const row = (name: string, dosage = '') => ({ name, dosage, frequency: '', duration: '', instructions: '' });
    const body = templateBody({ name: 'Cold', condition: 'Common cold', keywords: '', advice: '  ', medicines: [row('Cetirizine', '10mg'), row(' ', '1 tab'), row('')] });
    expect(body).toEqual({ name: 'Cold', condition: 'Common cold', conditionKeywords: [], medicines: [row('Cetirizine', '10mg')] });
    expect(templateBody({ name: 'Cold', condition: 'Cold', keywords: 'cold', advice: 'Rest', medicines: [] }).advice).toBe('Rest');
  });

  it('fills a picked drug and clears the other defaults', () => {
    expect(formFromDrug({ id: '1', name: 'Dolo 650', composition1: 'Paracetamol (650mg)', composition2: null, packSizeLabel: 'strip of 15 tablets' })).toEqual({
      name: 'Dolo 650',
      composition: 'Paracetamol (650mg)',
      defaultDosage: 'strip of 15 tablets',
      defaultFrequency: '',
      defaultDuration: '',
      defaultInstructions: '',
    });
    expect(formFromDrug({ id: '2', name: 'Zinc Syrup' }).defaultDosage).toBe('');
  });

  it('shows the defaults line and encodes a name as one path segment', () => {
    const m: FormularyMedicine = { name: 'x', usageCount: 0, addedManually: false, defaultDosage: '1 tab', defaultFrequency: '', defaultDuration: '5 days' };
    expect(defaultsLine(m)).toBe('1 tab · 5 days');
    expect(defaultsLine({ ...m, defaultDosage: null, defaultDuration: ' ' })).toBe('—');
    expect(medicinePath('Amox/Clav 625')).toBe('/formulary/medicines/Amox%2FClav%20625');
  });
});
