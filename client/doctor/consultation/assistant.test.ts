import { ApiError } from '../../core/apiClient';
import type { AssistantMessage, Consultation, Patient, PatientReport, PrescribedMedicine } from '../../records';
import {
  adviceOf,
  applySuggestion,
  chatContext,
  chatFailureText,
  chatFull,
  confidenceBand,
  followUpQuestions,
  remainingLine,
  starterQuestions,
  suggestRequest,
  CHAT_TOO_MANY,
  CHAT_UNREACHABLE,
  type SuggestedFields,
} from './assistant';

const med = (name: string): PrescribedMedicine => ({ name, dosage: '1', frequency: 'Once daily', duration: '3 days', instructions: '' });
const visit = (diagnosis: string, day: number, medicines: PrescribedMedicine[] = []): Consultation =>
  ({ id: diagnosis, patientId: 'p', diagnosis, medicines, createdAt: `2026-11-${String(day).padStart(2, '0')}T10:00:00Z` }) as Consultation;
const patient = (extra: Partial<Patient> = {}): Patient => ({ id: 'p', name: 'Asha', age: 34, gender: 'FEMALE', phone: '9822000001', symptoms: '', createdAt: '', ...extra });

describe('confidence and advice', () => {
  it.each([
    [100, 'High'],
    [80, 'High'],
    [79, 'Medium'],
    [50, 'Medium'],
    [49, 'Low — consider specialist referral'],
    [0, 'Low — consider specialist referral'],
  ])('%i%% reads %s', (value, label) => {
    expect(confidenceBand(value).label).toBe(label);
  });

  it.each([
    [{ advice: 'Rest', notes: 'Why' }, 'Rest'],
    [{ advice: '', notes: 'Why' }, 'Why'],
    [{ advice: null, notes: null }, ''],
    [{}, ''],
  ])('advice of %j is %j', (answer, advice) => {
    expect(adviceOf(answer)).toBe(advice);
  });
});

describe('applySuggestion', () => {
  const sent: SuggestedFields = { diagnosis: '', medicines: [], advice: '' };
  const answer = { diagnosis: 'Viral fever', medicines: [{ name: 'Paracetamol Tablet', dosage: '650mg' }], advice: '', notes: 'Matched Fever' };

  it('fills every field the doctor left alone, taking absent medicine fields as empty', () => {
    expect(applySuggestion(sent, sent, answer, false)).toEqual({
      diagnosis: 'Viral fever',
      medicines: [{ name: 'Paracetamol Tablet', dosage: '650mg', frequency: '', duration: '', instructions: '' }],
      advice: 'Matched Fever',
    });
  });

  it('keeps a written diagnosis on a regeneration, and takes the proposal when the diagnosis is empty', () => {
    const written = { ...sent, diagnosis: 'Dengue fever' };
    expect(applySuggestion(written, written, answer, true)).not.toHaveProperty('diagnosis');
    expect(applySuggestion(sent, sent, answer, true).diagnosis).toBe('Viral fever');
  });

  it('never overwrites a field changed while the request ran', () => {
    const typed: SuggestedFields = { diagnosis: 'Typed while waiting', medicines: [med('Own pick')], advice: 'Own advice' };
    expect(applySuggestion(typed, sent, answer, false)).toEqual({});
    const onlyAdvice = { ...sent, advice: 'Own advice' };
    expect(Object.keys(applySuggestion(onlyAdvice, sent, answer, false)).sort()).toEqual(['diagnosis', 'medicines']);
  });
});

describe('requests', () => {
  const visits = [visit('Viral fever', 20, [med('Paracetamol Tablet'), med('Cetirizine Tablet')]), ...[19, 18, 17, 16, 15].map((d) => visit(`Visit ${d}`, d))];

  it('suggestion: every past visit, the regeneration diagnosis only when written, optional keys only when set', () => {
    const body = suggestRequest({ patient: patient({ allergies: ['Penicillin'] }), consultations: visits, symptoms: 'Fever', language: 'hi', regenerate: true, diagnosis: 'Viral fever' });
    expect(String(body.history).split('; ')).toHaveLength(6);
    expect(body).toMatchObject({ forceRefresh: true, currentDiagnosis: 'Viral fever', allergies: ['Penicillin'], currentMedications: ['Paracetamol Tablet', 'Cetirizine Tablet'] });
    const plain = suggestRequest({ patient: patient(), consultations: [], symptoms: 'Fever', language: 'en', regenerate: true, diagnosis: '  ' });
    expect(Object.keys(plain).sort()).toEqual(['forceRefresh', 'language', 'patientAge', 'patientGender', 'symptoms']);
  });

  it('chat: 5 visits, weight only when set, the first 5 report summaries', () => {
    const report = (n: number, summary?: string) => ({ id: String(n), fileName: `r${n}.pdf`, fileType: 'application/pdf', aiAnalysis: summary === undefined ? null : { summary } }) as PatientReport;
    const reports = [report(1, 'Hb 10.2'), report(2), report(3, ''), ...[4, 5, 6, 7, 8].map((n) => report(n, `S${n}`))];
    const context = chatContext({ patient: patient({ weight: 62 }), consultations: visits, reports, symptoms: 'Fever', diagnosis: '' });
    expect(String(context.history).split('; ')).toHaveLength(5);
    expect(context.weight).toBe(62);
    expect(context.recentReports).toEqual(['Hb 10.2', 'S4', 'S5', 'S6', 'S7']);
    expect(context).not.toHaveProperty('diagnosis');
    expect(chatContext({ patient: patient({ weight: null }), consultations: [], reports: [], symptoms: '', diagnosis: 'x' })).not.toHaveProperty('weight');
  });
});

describe('chat rules', () => {
  const messages = (n: number): AssistantMessage[] => Array.from({ length: n }, (_, i) => ({ role: i % 2 ? 'assistant' : 'user', content: `m${i}`, timestamp: '' }));

  it('caps the conversation at 50 and counts down from the 48th message', () => {
    expect(remainingLine(messages(47))).toBeNull();
    expect(remainingLine(messages(48))).toBe('2 messages remaining in this session');
    expect(chatFull(messages(49))).toBe(false);
    expect(chatFull(messages(50))).toBe(true);
    expect(remainingLine(messages(50))).toBe('0 messages remaining in this session');
  });

  it('turns failures into the fixed texts', () => {
    const req = { method: 'POST', path: '/ai/chat', url: '' };
    expect(chatFailureText(new ApiError('http', '', req, 429, { error: 'Slow down' }))).toBe(CHAT_TOO_MANY);
    expect(chatFailureText(new ApiError('http', '', req, 500, { error: 'Assistant offline' }))).toBe('Assistant offline');
    expect(chatFailureText(new ApiError('network', '', req))).toBe(CHAT_UNREACHABLE);
  });

  it.each([
    [
      'symptoms only: the two symptom questions, then the fallbacks with WHO first',
      { symptoms: 'Fever, cough', diagnosis: '', medicines: [], age: 30, allergies: [] },
      ['What could be causing fever?', 'Differential diagnosis for fever?', 'What are WHO guidelines for treating this condition?', 'What lab tests should I order?', 'When should the patient follow up?'],
    ],
    [
      'everything known: the first five in table order',
      { symptoms: 'Fever', diagnosis: 'Viral fever', medicines: [med('Paracetamol'), med('Cetirizine')], age: 65, allergies: ['Penicillin'] },
      ['What could be causing fever?', 'Differential diagnosis for fever?', 'Best treatment protocol for Viral fever?', 'Red flags to watch for with Viral fever?', 'When should I refer this patient for Viral fever?'],
    ],
    [
      'a child with one medicine',
      { symptoms: '', diagnosis: '', medicines: [med('Paracetamol Syrup'), med('')], age: 6, allergies: ['Sulfa'] },
      ['Side effects of Paracetamol Syrup?', 'Alternative to Paracetamol Syrup?', 'Safe pediatric dosage of Paracetamol Syrup?', 'Safe alternatives considering allergy to Sulfa?'],
    ],
    ['age 0 gets no pediatric question', { symptoms: '', diagnosis: '', medicines: [med('ORS')], age: 0, allergies: [] }, ['Side effects of ORS?', 'Alternative to ORS?', 'What are WHO guidelines for treating this condition?', 'What lab tests should I order?', 'When should the patient follow up?']],
    ['age 65 gets the elderly question', { symptoms: '', diagnosis: '', medicines: [], age: 65, allergies: [] }, ['Any dose adjustments needed for elderly patient?', 'What are WHO guidelines for treating this condition?', 'What lab tests should I order?', 'When should the patient follow up?']],
  ])('starters, %s', (_, facts, texts) => {
    expect(starterQuestions(facts).map((q) => q.text)).toEqual(texts);
  });

  it('follow-ups: the safer alternative after an interaction reply, then the table order, three at most', () => {
    expect(followUpQuestions({ lastReply: 'Major INTERACTION listed', diagnosis: 'Viral fever', medicines: [med('Paracetamol')] }).map((q) => q.text)).toEqual([
      "What's the safer alternative?",
      'What lab tests should I order?',
      'Dosage adjustment for Paracetamol in renal impairment?',
    ]);
    expect(followUpQuestions({ lastReply: 'Rest', diagnosis: '', medicines: [] }).map((q) => q.text)).toEqual(['When should this patient follow up?', 'Any relevant clinical guidelines?']);
  });
});
