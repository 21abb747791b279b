import { parseFee, shown, withEdit, type ClinicRecord } from './clinicProfile';

describe('the consultation fee field', () => {
  it.each<[string, number | null]>([
    ['500', 500],
    ['650.50', 650.5],
    ['', null],
    ['abc', null],
    ['0', 0],
  ])('"%s" is saved as %s', (typed, saved) => {
    expect(parseFee(typed)).toBe(saved);
  });
});

describe('the page copy of the clinic record', () => {
  const loaded: ClinicRecord = { id: 'c1', orgId: 'o1', name: 'Arogya', consultationFee: 500, letterhead: { color: 'teal' } };

  it('shows defaults for settings never chosen, yet sends only what was loaded or edited', () => {
    expect(shown(loaded)).toMatchObject({ announcementLanguage: 'en', voiceGender: 'female', announcementsEnabled: true });
    const edited = withEdit(withEdit(loaded, 'name', 'Arogya Clinic'), 'consultationFee', parseFee(''));
    expect(edited).toEqual({ id: 'c1', orgId: 'o1', name: 'Arogya Clinic', consultationFee: null, letterhead: { color: 'teal' } });
    expect('announcementLanguage' in edited).toBe(false);
    expect(JSON.parse(JSON.stringify(edited))).toHaveProperty('consultationFee', null);
    expect(withEdit(edited, 'announcementsEnabled', false).announcementsEnabled).toBe(false);
  });
});
