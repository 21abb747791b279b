import { emptyVitals, type PrescribedMedicine } from '../../records';
import { allergyConflicts, allergyQuestionNames, allergyWarning, consultationBody, dosageFor, firstIncompleteRow, openingFee, parseFee, prescriptionLanguageOf, type ConsultationForm } from './rules';

const med = (name: string, over: Partial<PrescribedMedicine> = {}): PrescribedMedicine => ({
  name,
  dosage: '500mg',
  frequency: 'Twice daily',
  duration: '5 days',
  instructions: '',
  ...over,
});

describe('opening values', () => {
  it.each([
    ['a follow-up offers its fee', { clinicFee: 500, visitInfo: { isFollowUp: true, suggestedFee: 300, visitNumber: 2 }, draftFee: '700' }, '300'],
    ['else the clinic fee', { clinicFee: 500, visitInfo: { isFollowUp: false, suggestedFee: 500, visitNumber: 1 }, draftFee: '700' }, '500'],
    ['else the draft fee', { clinicFee: null, visitInfo: null, draftFee: '700' }, '700'],
    ['else 500', {}, '500'],
  ])('fee: %s', (_what, opts, fee) => {
    expect(openingFee(opts)).toBe(fee);
  });

  it.each([
    ['hi', 'mr', 'mr'],
    ['hi', '', 'hi'],
    ['hi', null, 'hi'],
    ['', null, 'en'],
    [undefined, undefined, 'en'],
  ])('language: clinic %j, doctor %j gives %s', (clinic, doctor, language) => {
    expect(prescriptionLanguageOf(clinic, doctor)).toBe(language);
  });
});

describe('allergy check', () => {
  it.each([
    [['Penicillin'], 'Amoxicillin + Penicillin V', true],
    [['sulfa drugs'], 'Sulfa', true],
    [['penicillin'], 'PARACETAMOL', false],
    [['  '], 'Paracetamol', false],
    [[''], 'Paracetamol', false],
    [[], 'Paracetamol', false],
  ])('allergies %j and %s conflict: %s', (allergies, name, conflicts) => {
    expect(allergyConflicts(allergies, [med(name), med('')])).toEqual(conflicts ? [name] : []);
  });

  it.each([
    ['a medicine of the allergy\'s group is named with it', ['Amoxicillin'], [], [{ medicine: 'Amoxicillin', group: 'penicillin' }], ['Amoxicillin (penicillin group)']],
    ['the text rule alone', ['Sulfa', 'Paracetamol'], ['Sulfa'], [], ['Sulfa']],
    ['both, in prescription order', ['Paracetamol', 'Sulfamethoxazole', 'Penicillin V'], ['Penicillin V'], [{ medicine: 'Sulfamethoxazole', group: 'sulfonamide' }, { medicine: 'Penicillin V', group: 'penicillin' }], ['Sulfamethoxazole (sulfonamide group)', 'Penicillin V (penicillin group)']],
    ['a service match without a group', ['Pantoprazole'], [], [{ medicine: 'Pantoprazole', group: '' }], ['Pantoprazole']],
    ['nothing', ['Paracetamol'], [], [], []],
  ])('%s', (_, names, text, groups, asked) => {
    expect(allergyQuestionNames([...names.map((n) => med(n)), med('')], text, groups)).toEqual(asked);
  });

  it('asks in the clinic\'s own words', () => {
    expect(allergyWarning(['Penicillin', 'Sulfa drugs'], ['Amoxicillin', 'Sulfa'])).toBe(
      'Warning: The following medicines may conflict with patient allergies (Penicillin, Sulfa drugs):\n\nAmoxicillin, Sulfa\n\nDo you want to proceed anyway?',
    );
  });
});

describe('fee and medicine rows', () => {
  it.each([
    ['500', 500],
    ['499.50', 499.5],
    [' 300 ', 300],
    ['0', null],
    ['-20', null],
    ['abc', null],
    ['', null],
    ['5e2', null],
  ])('fee %j reads %j', (text, fee) => {
    expect(parseFee(text)).toBe(fee);
  });

  it.each([
    ['complete rows', [med('Paracetamol'), med('Cetirizine')], null],
    ['a half-filled second row', [med('Paracetamol'), med('Cetirizine', { frequency: ' ' })], { index: 1, field: 'frequency' }],
    ['an empty row is not dropped', [med('', { dosage: '', frequency: '', duration: '' })], { index: 0, field: 'name' }],
    ['dosage without a name', [med('', { frequency: '' })], { index: 0, field: 'name' }],
  ])('%s', (_what, rows, expected) => {
    expect(firstIncompleteRow(rows)).toEqual(expected);
  });

  it.each([
    ['Dolo 650', ['500mg', '650mg'], '650mg'],
    ['Crocin', ['500mg', '650mg'], '500mg'],
    ['Dolo 650', ['650mg'], '650mg'],
    ['Augmentin 625 Duo', ['375mg', '1g'], '375mg'],
    ['Anything', [], ''],
  ])('picking %s with %j sets dosage %j', (name, dosages, dosage) => {
    expect(dosageFor(name, dosages)).toBe(dosage);
  });
});

describe('the saved body', () => {
  const form = (over: Partial<ConsultationForm> = {}): ConsultationForm => ({
    diagnosis: ' Viral fever ',
    medicines: [med('Paracetamol', { instructions: 'After food' }), med('')],
    notes: '',
    advice: 'Rest',
    followUpDate: '',
    consultationFee: '500',
    vitals: emptyVitals(),
    examination: '   ',
    investigations: [],
    ...over,
  });

  it('leaves out every optional key that carries nothing', () => {
    expect(consultationBody('p1', form({ vitals: { ...emptyVitals(), bp: '  ' } }), 500, { staffNote: '  ', chat: [] })).toEqual({
      patientId: 'p1',
      diagnosis: ' Viral fever ',
      prescriptionText: 'Paracetamol 500mg - Twice daily for 5 days (After food)',
      medicines: [{ name: 'Paracetamol', dosage: '500mg', frequency: 'Twice daily', duration: '5 days', instructions: 'After food' }],
      notes: '',
      advice: 'Rest',
      consultationFee: 500,
      followUpDate: null,
    });
  });

  it('sends the optional keys that carry something', () => {
    const chat = [{ role: 'user' as const, content: 'Dose for a child?', timestamp: '2026-12-15T05:00:00.000Z' }];
    const body = consultationBody(
      'p1',
      form({ vitals: { ...emptyVitals(), pulse: '82' }, examination: ' NAD ', investigations: ['ECG', 'CBC'], followUpDate: '2026-12-22' }),
      450,
      { staffNote: ' Collect sample ', chat, suggestion: { confidence: 0, warnings: ['Check kidney function'] } },
    );
    expect(body).toMatchObject({
      vitals: { bp: '', pulse: '82', temp: '', spo2: '', weight: '', height: '' },
      examination: 'NAD',
      investigations: ['ECG', 'CBC'],
      paymentNotes: 'Collect sample',
      aiChatHistory: chat,
      aiConfidence: 0,
      aiWarnings: ['Check kidney function'],
      followUpDate: '2026-12-22',
      consultationFee: 450,
    });
  });
});
