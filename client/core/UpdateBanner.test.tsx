import { act, fireEvent, render, screen } from '@testing-library/react';
import { UPDATE_CHECK_INTERVAL_MS, UpdateBanner, type HostBridge } from './UpdateBanner';

const release = { version: '1.1.0', date: '2026-12-01T10:00:00Z', notes: 'Fixes' };

/** A host bridge whose check answers come from a queue (the last one repeats). */
function fakeBridge(checks: Array<unknown>, overrides: Record<string, () => Promise<unknown>> = {}) {
  const calls: string[] = [];
  const bridge: HostBridge = {
    invoke: vi.fn(async (facility: string, command: string) => {
      const name = `${facility}.${command}`;
      calls.push(name);
      if (overrides[name]) return overrides[name]();
      if (name === 'updater.check') {
        const next = checks.length > 1 ? checks.shift() : checks[0];
        if (next instanceof Error) throw next;
        return next;
      }
      return null;
    }),
  };
  return { bridge, calls };
}

async function flush() {
  await act(async () => {
    await Promise.resolve();
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const banner = () => screen.queryByText('Update Available');

describe('update banner', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('renders nothing and never checks outside the desktop host', async () => {
    const { container } = render(<UpdateBanner bridge={null} />);
    await advance(UPDATE_CHECK_INTERVAL_MS * 2);
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    ['the endpoint has nothing', null],
    ['the check fails', new Error('unreachable')],
  ])('never shows when %s, at start or on later checks', async (_, answer) => {
    const { bridge, calls } = fakeBridge([answer]);
    render(<UpdateBanner bridge={bridge} />);
    await flush();
    await advance(UPDATE_CHECK_INTERVAL_MS * 3);
    expect(calls.filter((c) => c === 'updater.check')).toHaveLength(4);
    expect(banner()).toBeNull();
  });

  it.each([
    ['run from a folder the user can write', false, 'A new version is ready to install', true],
    ['installed by the system', true, 'Update through your software centre', false],
  ])('a program %s is offered the matching way to update', async (_, managed, text, offersDownload) => {
    const { bridge } = fakeBridge([{ ...release, managed }]);
    render(<UpdateBanner bridge={bridge} />);
    await flush();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Update' }) !== null).toBe(offersDownload);
  });

  it('shows a found update, closes it, and shows it again after the next periodic check', async () => {
    const { bridge } = fakeBridge([release]);
    render(<UpdateBanner bridge={bridge} />);
    await flush();
    expect(banner()).not.toBeNull();
    expect(screen.getByText('A new version is ready to install')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await advance(1000);
    expect(banner()).toBeNull();

    await advance(UPDATE_CHECK_INTERVAL_MS - 1000);
    expect(banner()).not.toBeNull();
  });

  it('starts one installation for two quick clicks, then asks for a restart', async () => {
    let finish: (v: unknown) => void = () => {};
    const { bridge, calls } = fakeBridge([release], {
      'updater.download_and_install': () => new Promise((resolve) => (finish = resolve)),
    });
    render(<UpdateBanner bridge={bridge} />);
    await flush();
    const button = screen.getByRole('button', { name: 'Update' });
    fireEvent.click(button);
    fireEvent.click(button);
    await flush();
    expect(screen.getByRole('button', { name: 'Updating...' })).toBeDisabled();
    await act(async () => finish(null));
    await flush();
    expect(calls.filter((c) => c === 'updater.download_and_install')).toHaveLength(1);
    expect(calls.filter((c) => c === 'process.restart')).toHaveLength(1);
  });

  it.each([
    ['the update is withdrawn before the click', [release, null], {}],
    ['the installation fails', [release], { 'updater.download_and_install': () => Promise.reject(new Error('bad signature')) }],
    ['the restart is refused', [release], { 'process.restart': () => Promise.reject(new Error('not granted')) }],
  ])('returns the button to "Update" and keeps the banner when %s', async (_, checks, overrides) => {
    const { bridge } = fakeBridge(checks as unknown[], overrides);
    render(<UpdateBanner bridge={bridge} />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Update' }));
    await flush();
    await flush();
    expect(screen.getByRole('button', { name: 'Update' })).toBeEnabled();
    expect(banner()).not.toBeNull();
  });
});
