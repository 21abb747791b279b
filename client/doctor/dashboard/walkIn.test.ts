import { FILL_ALL_FIELDS, INVALID_MOBILE, phoneInput, walkInSubmission, type WalkInForm } from './walkIn';

const form = (over: Partial<WalkInForm> = {}): WalkInForm => ({
  phone: '9876543210',
  name: 'Asha Kulkarni',
  age: '34',
  gender: 'FEMALE',
  symptoms: 'Fever',
  returning: null,
  ...over,
});

describe('walk-in phone rule', () => {
  it.each([
    ['9876543210', true],
    ['6000000000', true],
    ['7123456789', true],
    ['8123456789', true],
    ['5876543210', false],
    ['0876543210', false],
    ['1234567890', false],
  ])('%s is accepted: %s', (phone, ok) => {
    const result = walkInSubmission(form({ phone }));
    expect(result.ok).toBe(ok);
    if (!result.ok) expect(result.error).toBe(INVALID_MOBILE);
  });

  it.each([
    ['98765 43210', '9876543210'],
    ['+91-98765-43210', '9198765432'],
    ['abc98x7', '987'],
    ['987654321099', '9876543210'],
    ['', ''],
  ])('typing %j leaves %j in the field', (typed, kept) => {
    expect(phoneInput(typed)).toBe(kept);
  });
});

describe('walk-in submission', () => {
  it.each([
    ['no name', { name: '   ' }],
    ['no phone', { phone: '' }],
    ['blank symptoms', { symptoms: '  \n ' }],
  ])('%s asks for every required field', (_, over) => {
    expect(walkInSubmission(form(over))).toEqual({ ok: false, error: FILL_ALL_FIELDS });
  });

  it('missing fields are reported before a bad number', () => {
    expect(walkInSubmission(form({ phone: '5876543210', symptoms: '' }))).toEqual({ ok: false, error: FILL_ALL_FIELDS });
  });

  it('sends the trimmed name and symptoms and the age as an integer, 0 when not typed', () => {
    expect(walkInSubmission(form({ name: '  Ravi  ', symptoms: ' Cough ', age: '41' }))).toEqual({
      ok: true,
      body: { name: 'Ravi', age: 41, gender: 'FEMALE', phone: '9876543210', symptoms: 'Cough' },
    });
    expect(walkInSubmission(form({ age: '' }))).toMatchObject({ ok: true, body: { age: 0 } });
  });

  it('a returning patient is registered with the stored name, age and gender', () => {
    const result = walkInSubmission(
      form({ name: '', age: '', gender: 'MALE', returning: { name: 'Meera Joshi', age: 62, gender: 'FEMALE' } }),
    );
    expect(result).toEqual({ ok: true, body: { name: 'Meera Joshi', age: 62, gender: 'FEMALE', phone: '9876543210', symptoms: 'Fever' } });
  });
});
