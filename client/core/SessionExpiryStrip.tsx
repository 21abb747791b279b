import { useSession } from './session';

export function SessionExpiryStrip() {
  const { sessionWarning, logout, dismissSessionWarning } = useSession();
  if (!sessionWarning) return null;
  return (
    <div
      role="alert"
      className="fixed inset-x-0 top-0 z-[1000] flex flex-wrap items-center justify-center gap-x-4 gap-y-1 bg-warm-amber px-4 py-2 text-sm font-medium text-white shadow-md"
    >
      <span>Your session will expire soon. Please save your work.</span>
      <button
        type="button"
        onClick={logout}
        className="rounded-md bg-white px-3 py-1 text-xs font-semibold text-amber-700 shadow-sm hover:bg-amber-50"
      >
        Log in again
      </button>
      <button type="button" onClick={dismissSessionWarning} className="text-xs underline underline-offset-2 hover:text-white/80">
        Dismiss
      </button>
    </div>
  );
}
