import { calendarFromProfile, clinicDayAt, clinicMonthAt, dayInZone } from './clinicDay';

// Kolkata is UTC+05:30: 18:30 UTC is the clinic's midnight.
const at = (iso: string) => Date.parse(iso);
const profileAt = (serverTime: string, timeZone = 'Asia/Kolkata') => ({
  name: 'Arogya Family Clinic',
  timeZone,
  clinicDay: dayInZone('Asia/Kolkata', at(serverTime)),
  serverTime,
});

describe("the clinic's day", () => {
  it.each([
    // computer's clock, the service's clock when it answered, the clinic's day
    ['2027-01-31T18:29:00Z', '2027-01-31T18:29:00Z', '2027-01-31'],
    ['2027-01-31T18:31:00Z', '2027-01-31T18:31:00Z', '2027-02-01'],
    ['2027-12-31T18:31:00Z', '2027-12-31T18:31:00Z', '2028-01-01'],
    // A computer two minutes slow still turns the day at the clinic's midnight.
    ['2027-01-31T18:29:00Z', '2027-01-31T18:31:00Z', '2027-02-01'],
    // One two minutes fast does not turn it early.
    ['2027-01-31T18:31:00Z', '2027-01-31T18:29:00Z', '2027-01-31'],
  ])('computer at %s, service at %s: %s', (computer, service, day) => {
    const calendar = calendarFromProfile(profileAt(service), at(computer));
    expect(clinicDayAt(calendar, at(computer))).toBe(day);
    expect(clinicMonthAt(calendar, at(computer))).toEqual({ year: Number(day.slice(0, 4)), month: Number(day.slice(5, 7)) });
  });

  it('keeps counting from the service clock after the answer, across the clinic midnight', () => {
    const calendar = calendarFromProfile(profileAt('2027-01-31T18:20:00Z'), at('2027-01-31T18:20:00Z'));
    expect(clinicDayAt(calendar, at('2027-01-31T18:29:59Z'))).toBe('2027-01-31');
    expect(clinicDayAt(calendar, at('2027-01-31T18:30:00Z'))).toBe('2027-02-01');
  });

  it.each([
    ['without a read calendar: India, on this computer clock', null, '2027-02-01'],
    ['a zone this engine does not know: the served day', calendarFromProfile(profileAt('2027-01-31T18:29:00Z', 'Mars/Olympus_Mons'), at('2027-01-31T18:31:00Z')), '2027-01-31'],
    ['another zone of the profile', calendarFromProfile(profileAt('2027-01-31T18:31:00Z', 'Europe/London'), at('2027-01-31T18:31:00Z')), '2027-01-31'],
  ])('%s', (_what, calendar, day) => {
    expect(clinicDayAt(calendar, at('2027-01-31T18:31:00Z'))).toBe(day);
  });

  it.each([null, 'text', {}, { clinicDay: '31/01/2027' }, { clinicDay: 20270131 }])('reads no calendar from %j', (profile) => {
    expect(calendarFromProfile(profile, 0)).toBeNull();
  });

  it('an answer without the service clock or zone counts as India, in step with this computer', () => {
    const calendar = calendarFromProfile({ clinicDay: '2027-01-31' }, at('2027-01-31T18:00:00Z'));
    expect(calendar).toEqual({ timeZone: 'Asia/Kolkata', clinicDay: '2027-01-31', skewMs: 0 });
  });
});
