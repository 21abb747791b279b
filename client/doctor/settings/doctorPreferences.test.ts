import { describe, expect, it } from 'vitest';
import { symptomCatalog } from '../../records';
import { checklistForDegrees, degreeChips, initialSpecialization, kioskPatch, preferencesPatch, recomputeChecklist, relevantCategories, withChips, type DoctorPreferences } from './doctorPreferences';

const symptomsOf = (...ids: string[]) => symptomCatalog.filter((c) => ids.includes(c.id)).flatMap((c) => c.symptoms.map((s) => s.id));

describe('kiosk checklist from degrees', () => {
  it.each([
    ['MBBS, BDS covers every category', ['MBBS', 'BDS'], null],
    ['BDS alone offers dental and follow-up symptoms', ['BDS'], symptomsOf('dental', 'follow-up')],
    ['custom degrees alone offer everything', ['Diabetology'], null],
    ['no degree offers everything', [], null],
    ['a custom degree adds nothing to BPT', ['Sports Medicine', 'BPT'], symptomsOf('bones-joints', 'general', 'follow-up')],
  ])('%s', (_label, chips, expected) => {
    expect(checklistForDegrees(chips)).toEqual(expected);
  });

  it('keeps the order of first appearance and a checklist set by hand', () => {
    expect(relevantCategories(['BDS', 'BPT'])).toEqual(['dental', 'follow-up', 'bones-joints', 'general']);
    expect(recomputeChecklist(['fever'], true, ['BDS'])).toEqual(['fever']);
    expect(recomputeChecklist(['fever'], false, ['MBBS', 'BDS'])).toBeNull();
  });
});

describe('qualification and specialization follow the chips', () => {
  const start = { degree: '', qualification: '', specialization: '' };
  it.each([
    ['a first standard degree fills the specialization', start, ['BDS'], { degree: 'BDS', qualification: 'BDS', specialization: 'Dentistry' }],
    ['a typed specialization stays when a standard degree is added', { ...start, specialization: 'Diabetology' }, ['MBBS'], { degree: 'MBBS', qualification: 'MBBS', specialization: 'Diabetology' }],
    ['the automatic one follows a new primary', { degree: 'BDS', qualification: 'BDS', specialization: 'Dentistry' }, ['BPT'], { degree: 'BPT', qualification: 'BPT', specialization: 'Physiotherapy' }],
    ['a typed one survives a new primary', { degree: 'BDS', qualification: 'BDS', specialization: 'Implantology' }, ['MBBS'], { degree: 'MBBS', qualification: 'MBBS', specialization: 'Implantology' }],
    ['only custom degrees give OTHER and clear the automatic one', { degree: 'MBBS, Diabetology', qualification: 'MBBS', specialization: 'General Medicine' }, ['Diabetology'], { degree: 'Diabetology', qualification: 'OTHER', specialization: '' }],
    ['removing the last chip empties both', { degree: 'BDS', qualification: 'BDS', specialization: 'Dentistry' }, [], { degree: '', qualification: '', specialization: '' }],
  ])('%s', (_label, fields, chips, expected) => {
    expect(withChips(fields, chips)).toEqual(expected);
  });

  it('opens with the stored specialization, else that of the stored qualification', () => {
    expect(initialSpecialization({ specialization: null, qualification: 'BDS' })).toBe('Dentistry');
    expect(initialSpecialization({ specialization: 'Implantology', qualification: 'BDS' })).toBe('Implantology');
    expect(initialSpecialization({ specialization: null, qualification: 'OTHER' })).toBe('');
    expect(degreeChips(' MBBS ,, MD,')).toEqual(['MBBS', 'MD']);
  });
});

describe('saving', () => {
  it('sends the kiosk switch only when it was changed on this page', () => {
    expect(kioskPatch(true, true)).toBeNull();
    expect(kioskPatch(false, false)).toBeNull();
    expect(kioskPatch(false, true)).toEqual({ kioskEnabled: true });
    expect(kioskPatch(true, false)).toEqual({ kioskEnabled: false });
  });

  it('trims text and sends empty choices as null', () => {
    const form: DoctorPreferences = {
      name: ' Dr. Anil Mehta ', email: ' anil@x.in ', phone: ' 9822011223 ',
      announcementLanguage: '', voiceGender: null, announcementTemplate: '', nextPatientTemplate: 'Next {token}',
      prescriptionLanguage: 'hi', qualification: '', degree: '  ', specialization: ' Diabetology ', registrationNumber: '',
      signatureData: null, profilePhotoUrl: null, symptomChecklist: [], customSymptoms: [], preferredManufacturers: [],
    };
    expect(preferencesPatch(form)).toMatchObject({
      name: 'Dr. Anil Mehta', email: 'anil@x.in', phone: '9822011223',
      announcementLanguage: null, announcementTemplate: null, nextPatientTemplate: 'Next {token}',
      qualification: null, degree: null, specialization: 'Diabetology', registrationNumber: null,
      followUpEnabled: true, symptomInputMode: 'both', symptomChecklist: [], customSymptoms: null, preferredManufacturers: null,
    });
  });
});
