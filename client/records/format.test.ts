import { avatarColour, formatDoctor, formatPatientPhone, genderLetter, isIndianMobile, patientInitials } from './format';

describe('formatDoctor', () => {
  it.each([
    ['Mehta', 'Dr. Mehta'],
    ['Dr.Mehta', 'Dr. Mehta'],
    ['dr mehta', 'Dr. Mehta'],
    ['Dr. Mehta', 'Dr. Mehta'],
    ['DR. Viz', 'Dr. Viz'],
    ['Dr.   Anil  Kumar ', 'Dr. Anil  Kumar'],
    ['dr.\tSen', 'Dr. Sen'],
    ['  Dr. Mehta', 'Dr. Mehta'],
    // Names that only begin with the letters keep them.
    ['Drishti Rao', 'Dr. Drishti Rao'],
    ['Dravid', 'Dr. Dravid'],
    ['dr. drishti', 'Dr. Drishti'],
    // Nothing after the title: the input is kept as it was.
    ['Dr.', 'Dr.'],
    ['Dr', 'Dr'],
    ['dr. ', 'dr. '],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('%j -> %j', (input, expected) => {
    expect(formatDoctor(input)).toBe(expected);
  });
});

describe('formatPatientPhone', () => {
  it.each([
    ['9876543210', '+91 98765 43210'],
    ['+91-98765-43210', '+91 98765 43210'],
    ['919876543210', '+91 98765 43210'],
    ['98765 43210', '+91 98765 43210'],
    ['12345', '12345'],
    // Twelve digits that do not start with the country code stay as typed.
    ['809876543210', '809876543210'],
    ['0098765432101', '0098765432101'],
    ['', ''],
    [null, ''],
  ])('%j -> %j', (input, expected) => {
    expect(formatPatientPhone(input)).toBe(expected);
  });
});

describe('patient helpers', () => {
  it.each([
    ['Asha Patil', 'AP'],
    ['asha', 'A'],
    ['Ravi Kumar Sharma', 'RK'],
    ['  Ravi', 'R'],
    ['अनिल शर्मा', 'अश'],
    ['', ''],
  ])('initials of %j are %j', (name, expected) => {
    expect(patientInitials(name)).toBe(expected);
  });

  it('gives the same avatar colour to names with the same initial, in any case', () => {
    expect(avatarColour('asha')).toBe(avatarColour('Anil'));
    expect(avatarColour('')).toBe(avatarColour('a'));
  });

  it.each([
    ['MALE', 'M'],
    ['FEMALE', 'F'],
    ['OTHER', 'O'],
    ['male', 'O'],
    [undefined, 'O'],
  ])('gender %j shows %j', (gender, letter) => {
    expect(genderLetter(gender)).toBe(letter);
  });

  it.each([
    ['9876543210', true],
    ['6000000000', true],
    ['5876543210', false],
    ['987654321', false],
    ['98765432100', false],
    ['98765-4321', false],
  ])('%j is an Indian mobile: %j', (phone, valid) => {
    expect(isIndianMobile(phone)).toBe(valid);
  });
});
