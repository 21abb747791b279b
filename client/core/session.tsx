import { createContext, useContext, useLayoutEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { api } from './apiClient';
import { clientStore } from './clientStore';
import { SessionStore, type SessionState } from './sessionStore';

const SessionContext = createContext<SessionStore | null>(null);

let pageSession: SessionStore | undefined;
/** The page's one session, created on first use. */
export function pageSessionStore(): SessionStore {
  pageSession ??= new SessionStore({ api, store: clientStore() });
  return pageSession;
}

/** Sits inside the router so the session can move between routes. */
export function SessionProvider({ store, children }: { store?: SessionStore; children: ReactNode }) {
  const [session] = useState(() => store ?? pageSessionStore());
  const navigate = useNavigate();
  useLayoutEffect(() => {
    session.setNavigator((to, opts) => void navigate(to, opts));
  }, [session, navigate]);
  useLayoutEffect(() => session.start(), [session]);
  return <SessionContext.Provider value={session}>{children}</SessionContext.Provider>;
}

export interface SessionApi extends SessionState {
  login: SessionStore['login'];
  verifySuperadminOtp: SessionStore['verifySuperadminOtp'];
  logout: () => void;
  updateUser: SessionStore['updateUser'];
  setSession: SessionStore['setSession'];
  dismissSessionWarning: () => void;
}

export function useSessionStore(): SessionStore {
  const session = useContext(SessionContext);
  if (!session) throw new Error('useSession needs a SessionProvider above it');
  return session;
}

/** The session's state and actions; the actions keep their identity for the life of the page. */
export function useSession(): SessionApi {
  const session = useSessionStore();
  const state = useSyncExternalStore(session.subscribe, session.getState);
  const actions = useMemo(
    () => ({
      login: (identifier: string, password: string) => session.login(identifier, password),
      verifySuperadminOtp: (email: string, otp: string) => session.verifySuperadminOtp(email, otp),
      logout: () => session.logout(),
      updateUser: (fields: Parameters<SessionStore['updateUser']>[0]) => session.updateUser(fields),
      setSession: (token: string, user: Parameters<SessionStore['setSession']>[1]) => session.setSession(token, user),
      dismissSessionWarning: session.dismissSessionWarning,
    }),
    [session],
  );
  return useMemo(() => ({ ...state, ...actions }), [state, actions]);
}
