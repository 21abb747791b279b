import { cardPosition, firstName } from './tourRules';

describe('tour rules', () => {
  it.each([
    ['dr. Meera Kulkarni', 'Meera'],
    ['Dr Rohan Mehta', 'Rohan'],
    ['DR. Priya', 'Priya'],
    ['Anita Rao', 'Anita'],
    ['Drishti Shah', 'Drishti'],
    ['Dr.', 'Doctor'],
    ['', 'Doctor'],
    [undefined, 'Doctor'],
  ])('greets %j as %s', (name, expected) => {
    expect(firstName(name)).toBe(expected);
  });

  const wide = { width: 1280, height: 800 };
  it.each([
    ['auto with room below', { top: 100, left: 500, width: 200, height: 40 }, 'auto', wide, { top: 156, left: 430, width: 340 }],
    ['auto near the bottom goes above', { top: 600, left: 500, width: 200, height: 40 }, 'auto', wide, { top: 404, left: 430, width: 340 }],
    ['top', { top: 400, left: 500, width: 200, height: 40 }, 'top', wide, { top: 204, left: 430, width: 340 }],
    ['centred on a box at the right edge, kept inside', { top: 100, left: 1200, width: 70, height: 40 }, 'bottom', wide, { top: 156, left: 928, width: 340 }],
    ['narrow window: centred, below', { top: 100, left: 20, width: 100, height: 40 }, 'left', { width: 360, height: 700 }, { top: 156, left: 12, width: 336 }],
    ['left with room', { top: 300, left: 800, width: 300, height: 100 }, 'left', wide, { top: 260, left: 444, width: 340 }],
    ['left without room falls below, on the box edge', { top: 300, left: 100, width: 300, height: 100 }, 'left', wide, { top: 416, left: 100, width: 340 }],
    ['right without room falls below', { top: 300, left: 900, width: 300, height: 100 }, 'right', wide, { top: 416, left: 900, width: 340 }],
    ['clamped under the top and above the bottom', { top: -50, left: 500, width: 200, height: 10 }, 'top', wide, { top: 8, left: 430, width: 340 }],
    ['clamped above the window bottom', { top: 700, left: 500, width: 200, height: 60 }, 'bottom', wide, { top: 580, left: 430, width: 340 }],
  ] as const)('places the card: %s', (_, box, placement, view, expected) => {
    expect(cardPosition(box, placement, view)).toEqual(expected);
  });
});
