import { memoryClientStore } from '../../core/clientStore';
import { emptyVitals } from '../../records';
import { DRAFT_DELAY_MS, DraftWriter, draftKey, restoreDraft } from './draft';
import type { ConsultationForm } from './rules';

const blank = (): ConsultationForm => ({
  diagnosis: '',
  medicines: [],
  notes: '',
  advice: '',
  followUpDate: '',
  consultationFee: '500',
  vitals: emptyVitals(),
  examination: '',
  investigations: [],
});

describe('consultation draft', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('is written 2 s after the last change, and a cleared form never overwrites it', () => {
    const store = memoryClientStore();
    const writer = new DraftWriter(store, 'p1', () => '2026-12-15');
    writer.changed({ ...blank(), diagnosis: 'Vir' });
    vi.advanceTimersByTime(1_500);
    writer.changed({ ...blank(), diagnosis: 'Viral fever' });
    vi.advanceTimersByTime(DRAFT_DELAY_MS - 1);
    expect(store.get(draftKey('p1'))).toBeNull();
    vi.advanceTimersByTime(1);
    expect(JSON.parse(store.get(draftKey('p1'))!)).toMatchObject({ diagnosis: 'Viral fever', day: '2026-12-15' });

    writer.changed(blank());
    writer.changed({ ...blank(), vitals: { ...emptyVitals(), bp: '120/80' } });
    vi.advanceTimersByTime(DRAFT_DELAY_MS);
    expect(JSON.parse(store.get(draftKey('p1'))!).diagnosis).toBe('Viral fever');

    writer.discard();
    expect(store.get(draftKey('p1'))).toBeNull();
  });

  it.each([
    ['today\'s draft gives its non-empty values', '2026-12-15', { diagnosis: 'Viral fever', advice: '', consultationFee: '700', medicines: [], investigations: ['CBC'] }, { diagnosis: 'Viral fever', consultationFee: '700', investigations: ['CBC'] }, true],
    ['a draft of another day is removed', '2026-12-14', { diagnosis: 'Old visit' }, null, false],
    ['a draft without a day is removed', undefined, { diagnosis: 'Old visit' }, null, false],
  ])('%s', (_what, day, fields, restored, kept) => {
    const store = memoryClientStore({ [draftKey('p1')]: JSON.stringify({ ...fields, day }) });
    const out = restoreDraft(store, 'p1', '2026-12-15');
    if (restored === null) expect(out).toBeNull();
    else expect(out).toEqual(restored);
    expect(store.get(draftKey('p1')) !== null).toBe(kept);
  });

  it('ignores text that does not parse', () => {
    const store = memoryClientStore({ [draftKey('p1')]: '{oops' });
    expect(restoreDraft(store, 'p1', '2026-12-15')).toBeNull();
  });
});
