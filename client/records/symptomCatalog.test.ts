import { allSymptomIds, customSymptomId, findSymptom, makeCustomSymptom, symptomCatalog } from './symptomCatalog';
import { doctorSpecializationKeys, doctorSpecializations, specializationOf } from './doctorSpecializations';

describe('symptomCatalog', () => {
  it('holds 9 categories and 36 symptoms with ids unique across the catalog', () => {
    expect(symptomCatalog).toHaveLength(9);
    expect(allSymptomIds).toHaveLength(36);
    const ids = [...symptomCatalog.map((c) => c.id), ...allSymptomIds];
    expect(new Set(ids).size).toBe(ids.length);
    for (const c of symptomCatalog) {
      for (const s of c.symptoms) expect(s.en && s.hi).toBeTruthy();
    }
  });

  it('lists ids in catalog order and finds symptoms by id', () => {
    expect(allSymptomIds.slice(0, 2)).toEqual(['fever', 'weakness']);
    expect(allSymptomIds.at(-1)).toBe('prescription-refill');
    expect(findSymptom('mouth-ulcer')).toEqual({ id: 'mouth-ulcer', en: 'Mouth Ulcer', hi: 'मुँह के छाले' });
    expect(findSymptom('custom-sugar-checkup')).toBeUndefined();
    expect(findSymptom('general')).toBeUndefined();
  });

  it('derives custom symptom ids from the trimmed English label', () => {
    expect(customSymptomId('  Sugar  Checkup ')).toBe('custom-sugar-checkup');
    expect(makeCustomSymptom('BP Checkup', 'बीपी जांच')).toEqual({
      id: 'custom-bp-checkup',
      en: 'BP Checkup',
      hi: 'बीपी जांच',
      category: 'custom',
    });
    expect(() => makeCustomSymptom('  ', 'x')).toThrow(RangeError);
    expect(() => makeCustomSymptom('a'.repeat(51), 'x')).toThrow(/50 characters/);
    expect(makeCustomSymptom('a'.repeat(50), 'ज'.repeat(50)).en).toHaveLength(50);
  });
});

describe('doctorSpecializations', () => {
  it('has 13 qualifications whose categories exist in the catalog', () => {
    expect(doctorSpecializationKeys).toEqual([
      'MBBS', 'MD', 'MS', 'BAMS', 'BHMS', 'BDS', 'MDS', 'BPT', 'MPT', 'DGO', 'BUMS', 'BNYS', 'DNB',
    ]);
    const categoryIds = new Set(symptomCatalog.map((c) => c.id));
    for (const s of doctorSpecializations) {
      expect(s.label).toBe(s.key);
      for (const c of s.categories) expect(categoryIds.has(c)).toBe(true);
    }
  });

  it.each([
    ['BDS', 'Dentistry'],
    ['DGO', 'Gynaecology'],
    ['', undefined],
    ['mbbs', undefined],
    [null, undefined],
  ])('specialization of %j is %j', (key, expected) => {
    expect(specializationOf(key)).toBe(expected);
  });
});
