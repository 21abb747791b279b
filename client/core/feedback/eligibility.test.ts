import { shouldShowFeedback, type PromptInputs } from './eligibility';

const now = new Date(2027, 0, 20, 11, 0); // 20 January 2027, local time
const daysAgo = (n: number) => new Date(now.getTime() - n * 86_400_000).toISOString();
const doctor = { role: 'doctor' };
const base: PromptInputs = { loaded: true, submitted: false, user: doctor, lastFeedbackAt: null, state: undefined, now };

describe('feedback prompt eligibility', () => {
  it.each<[string, Partial<PromptInputs>, boolean]>([
    ['never rated', {}, true],
    ['rated 29 days ago', { lastFeedbackAt: daysAgo(29) }, false],
    ['rated 30 days ago', { lastFeedbackAt: daysAgo(30) }, true],
    ['two dismissals this month', { state: { dismissCount: 2, lastPromptCycle: '2027-01' } }, true],
    ['the third dismissal this month', { state: { dismissCount: 3, lastPromptCycle: '2027-01' } }, false],
    ['three dismissals last month', { state: { dismissCount: 3, lastPromptCycle: '2026-12' } }, true],
    ['a sponsored clinic', { user: { role: 'doctor', pharmaSponsored: true } }, false],
    ['an internal role', { user: { role: 'pharma_rep' } }, false],
    ['no user', { user: null }, false],
    ['already submitted in this page load', { submitted: true }, false],
    ['the reads not answered (or failed)', { loaded: false }, false],
  ])('%s', (_, change, expected) => {
    expect(shouldShowFeedback({ ...base, ...change })).toBe(expected);
  });
});
