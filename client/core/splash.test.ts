import { removeSplash } from './splash';

describe('removeSplash', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="splash"></div><div id="root"></div>';
  });
  afterEach(() => vi.useRealTimers());

  it('waits two frames, fades, then removes the element after 300 ms', () => {
    const frames: Array<() => void> = [];
    removeSplash(document, (cb) => frames.push(cb));
    const splash = document.getElementById('splash')!;

    frames.shift()!();
    expect(splash.classList.contains('hide')).toBe(false);
    frames.shift()!();
    expect(splash.classList.contains('hide')).toBe(true);

    vi.advanceTimersByTime(299);
    expect(document.getElementById('splash')).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById('splash')).toBeNull();
  });

  it('does nothing when the splash is already gone', () => {
    document.getElementById('splash')!.remove();
    const frames: Array<() => void> = [];
    removeSplash(document, (cb) => frames.push(cb));
    expect(() => frames.splice(0).forEach((f) => f())).not.toThrow();
    expect(() => frames.splice(0).forEach((f) => f())).not.toThrow();
    vi.runAllTimers();
  });
});
