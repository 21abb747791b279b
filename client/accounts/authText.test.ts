import { changeStrength, looksLikePhone, maskEmail, recoveryStrength } from './authText';

describe('masked e-mail', () => {
  it.each([
    ['priya@clinic.in', 'pr***@clinic.in'],
    ['ab@x.in', 'ab***@x.in'],
    ['a@x.in', 'a@x.in'],
    ['no-at-sign', 'no-at-sign'],
  ])('%s → %s', (email, masked) => expect(maskEmail(email)).toBe(masked));
});

describe('numeric keyboard for the identifier', () => {
  it.each([
    ['98765 43210', true],
    ['+91 98765-43210', true],
    ['9', true],
    ["+91 98765 43210 12", false],
    ['asha@clinic.in', false],
    ['', false],
    ['+ -', false],
  ])('%j numeric: %s', (text, numeric) => expect(looksLikePhone(text)).toBe(numeric));
});

describe('recovery strength', () => {
  it.each([
    ['', null, null],
    ['abc', 0, 'Weak'],
    ['abcdef', 1, 'Weak'],
    ['abcdefgh', 2, 'Weak'],
    ['abcdefgH', 3, 'Fair'],
    ['abcdefH1', 4, 'Good'],
    ['abcdeH1!', 5, 'Strong'],
    ['aB1!', 3, 'Fair'],
  ])('%j scores %s', (pw, score, label) => {
    const s = recoveryStrength(pw);
    expect(s?.score ?? null).toBe(score);
    expect(s?.label ?? null).toBe(label);
  });
});

describe('change-page strength', () => {
  it.each([
    ['', null],
    ['Ab1!', 'Too short'],
    ['abcdefgh', 'Weak'],
    ['abcdefgH', 'Fair'],
    ['abcdefH1', 'Strong'],
    ['abcdeH1!', 'Strong'],
  ])('%j is %s', (pw, label) => expect(changeStrength(pw)?.label ?? null).toBe(label));
});
