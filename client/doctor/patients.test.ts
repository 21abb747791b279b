import { followUpLabel, pagerVisible } from './patients';

describe('patient directory rules', () => {
  it.each([
    [50, 1, true, true],
    [50, 1, false, false],
    [3, 2, false, true],
    [0, 2, false, false],
    [0, 1, true, false],
  ])('with %i shown on page %i (more: %s) the pager shows: %s', (shown, page, hasMore, visible) => {
    expect(pagerVisible(shown, page, hasMore)).toBe(visible);
  });

  it('writes the follow-up date as day, short month and year', () => {
    expect(followUpLabel('2027-01-05')).toBe('05 Jan 2027');
    expect(followUpLabel('2026-12-31')).toBe('31 Dec 2026');
  });
});
