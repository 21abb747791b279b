import { keepDoctorOrder } from './registrationApi';

const d = (id: string) => ({ id, name: `Doctor ${id}` });
const ids = (list: { id: string }[]) => list.map((x) => x.id).join(' ');

describe("the desk's doctor tiles keep their places", () => {
  it.each([
    ['first load: the service order', [], ['b', 'a'], 'b a'],
    ['a newcomer goes to the end, whatever the service order', ['b', 'a'], ['c', 'a', 'b'], 'b a c'],
    ['a doctor who leaves makes room without reordering', ['b', 'a', 'c'], ['a', 'c'], 'a c'],
    ['both at once', ['b', 'a', 'c'], ['d', 'c', 'b'], 'b c d'],
    ['nobody left', ['a'], [], ''],
  ])('%s', (_what, shown, fresh, expected) => {
    expect(ids(keepDoctorOrder(shown.map(d), fresh.map(d)))).toBe(expected);
  });

  it('takes the fresh record of a doctor it keeps (a changed name)', () => {
    expect(keepDoctorOrder([d('a')], [{ id: 'a', name: 'Dr. Asha Rao' }])).toEqual([{ id: 'a', name: 'Dr. Asha Rao' }]);
  });
});
