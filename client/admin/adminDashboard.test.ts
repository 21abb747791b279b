import { changeMarker, creditLevel, doctorAvatar } from './adminDashboard';

describe("the dashboard's rules", () => {
  it.each([
    { today: 12, yesterday: 15, marker: { direction: 'down', difference: 3 } },
    { today: 15, yesterday: 12, marker: { direction: 'up', difference: 3 } },
    { today: 2500.5, yesterday: 0, marker: { direction: 'up', difference: 2500.5 } },
    { today: 0, yesterday: 0, marker: null },
    { today: 7, yesterday: 7, marker: null },
  ])('today $today against yesterday $yesterday', ({ today, yesterday, marker }) => {
    expect(changeMarker(today, yesterday)).toEqual(marker);
  });

  it.each([
    ['Deri Der', 'DD'],
    ['Dr. Rohan Mehta', 'DR'],
    ['priya', 'DP'],
  ])('the avatar of %s reads %s', (name, letters) => {
    expect(doctorAvatar(name)).toBe(letters);
  });

  it('a critical balance outranks a low one', () => {
    expect(creditLevel({ lowBalance: true, criticalBalance: true })).toBe('critical');
    expect(creditLevel({ lowBalance: true, criticalBalance: false })).toBe('low');
    expect(creditLevel({ lowBalance: false, criticalBalance: false })).toBe('healthy');
  });
});
