import { act, render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { ApiClient } from './apiClient';
import { memoryClientStore } from './clientStore';
import { RealtimeHub } from './realtimeHub';
import { RealtimeHubProvider, useRealtime } from './RealtimeProvider';
import { SessionProvider } from './session';
import { SessionStore } from './sessionStore';

function renderWith(user: Record<string, unknown> | null) {
  const store = memoryClientStore(user ? { token: 'h.e30.s', user: JSON.stringify(user) } : {});
  const api = new ApiClient({ baseUrl: 'http://svc/api', store, fetch: vi.fn() as unknown as typeof fetch });
  const session = new SessionStore({ api, store });
  const negotiate = vi.fn(() => new Promise<null>(() => {}));
  const hub = new RealtimeHub({ negotiate, connect: vi.fn() });
  const keys = vi.spyOn(hub, 'setGroupKey');
  render(
    <MemoryRouter>
      <SessionProvider store={session}>
        <RealtimeHubProvider hub={hub}>
          <span />
        </RealtimeHubProvider>
      </SessionProvider>
    </MemoryRouter>,
  );
  return { session, negotiate, keys };
}

describe('the hub follows the signed-in user', () => {
  it('uses clinicId before orgId; a change of orgId alone keeps the connection', () => {
    const { session, negotiate, keys } = renderWith({ id: 'u', name: 'A', email: 'a', role: 'doctor', clinicId: 'c1', orgId: 'o1' });
    expect(keys).toHaveBeenLastCalledWith('c1');
    act(() => session.updateUser({ orgId: 'o2' }));
    expect(negotiate).toHaveBeenCalledTimes(1);
    act(() => session.updateUser({ clinicId: 'c2' }));
    expect(keys).toHaveBeenLastCalledWith('c2');
    expect(negotiate).toHaveBeenCalledTimes(2);
  });

  it('a platform administrator without clinic or organisation never negotiates', () => {
    const { negotiate } = renderWith({ id: 'u', name: 'Root', email: 'r', role: 'superadmin' });
    expect(negotiate).not.toHaveBeenCalled();
  });

  it('outside the provider subscribe does nothing and the flag is no', () => {
    let seen: ReturnType<typeof useRealtime> | undefined;
    function Probe() {
      seen = useRealtime();
      return null;
    }
    render(<Probe />);
    expect(seen!.isConnected).toBe(false);
    expect(() => seen!.subscribe('queueUpdated', () => {})()).not.toThrow();
  });
});
