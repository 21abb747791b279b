import { Download, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';

/** The host's message bridge as the page sees it. */
export interface HostBridge {
  invoke(facility: string, command: string, args?: Record<string, unknown>): Promise<unknown>;
}

/** What the host's check answers when a newer release exists. */
export interface UpdateInfo {
  version: string;
  date?: string | null;
  notes?: string | null;
  /** The program was installed by the system (a folder the user cannot write): the system's
   * package manager updates it, not the banner. */
  managed?: boolean;
}

export const UPDATE_CHECK_INTERVAL_MS = 14_400_000;
const LEAVE_MS = 300;

/** The bridge the desktop host puts into the page; absent in a browser. */
export function hostBridge(): HostBridge | null {
  const candidate = (globalThis as { __HALVORA__?: unknown }).__HALVORA__ as HostBridge | undefined;
  return candidate && typeof candidate.invoke === 'function' ? candidate : null;
}

function asUpdate(value: unknown): UpdateInfo | null {
  if (value && typeof value === 'object' && typeof (value as UpdateInfo).version === 'string') {
    return value as UpdateInfo;
  }
  return null;
}

async function checkForUpdate(bridge: HostBridge): Promise<UpdateInfo | null> {
  return asUpdate(await bridge.invoke('updater', 'check'));
}

/**
 * Offers a newer release of the desktop program. Renders nothing and never
 * asks the host unless the page runs inside the desktop host.
 */
export function UpdateBanner({ bridge = hostBridge() }: { bridge?: HostBridge | null }) {
  const [visible, setVisible] = useState(false);
  const [managed, setManaged] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [busy, setBusy] = useState(false);
  // A ref as well as state: two clicks within one render must not both start an installation.
  const busyRef = useRef(false);

  useEffect(() => {
    if (!bridge) return;
    let live = true;
    const check = () => {
      checkForUpdate(bridge).then(
        (update) => {
          if (live && update) {
            setManaged(update.managed === true);
            setLeaving(false);
            setVisible(true);
          }
        },
        // Unreachable endpoint, bad answer or time-out: the banner just does not appear.
        () => {},
      );
    };
    check();
    const timer = setInterval(check, UPDATE_CHECK_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [bridge]);

  useEffect(() => {
    if (!leaving) return;
    const timer = setTimeout(() => {
      setVisible(false);
      setLeaving(false);
    }, LEAVE_MS);
    return () => clearTimeout(timer);
  }, [leaving]);

  const close = useCallback(() => setLeaving(true), []);

  const install = useCallback(async () => {
    if (!bridge || busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      // The release may have been withdrawn since the banner appeared.
      const update = await checkForUpdate(bridge);
      if (update) {
        await bridge.invoke('updater', 'download_and_install', { update });
        await bridge.invoke('process', 'restart');
      }
    } catch {
      // Any failure leaves the banner in place for another try; nothing is shown.
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, [bridge]);

  if (!bridge || !visible) return null;

  return (
    <div
      role="status"
      aria-label="Update Available"
      className={`fixed top-8 left-1/2 z-50 flex -translate-x-1/2 items-center gap-3 rounded-lg border border-gray-200 bg-white p-3 shadow-lg ${
        leaving ? 'animate-banner-out' : 'animate-banner-in'
      }`}
    >
      <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-md bg-success-light">
        <Download aria-hidden="true" className="h-5 w-5 text-success" />
      </div>
      <div className="min-w-0">
        <p className="text-sm font-semibold text-foreground">Update Available</p>
        <p className="text-xs text-muted-foreground">{managed ? 'Update through your software centre' : 'A new version is ready to install'}</p>
      </div>
      {!managed && (
        <button
          type="button"
          onClick={install}
          disabled={busy}
          className="rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground disabled:opacity-60"
        >
          {busy ? 'Updating...' : 'Update'}
        </button>
      )}
      <button
        type="button"
        onClick={close}
        aria-label="Close"
        className="rounded-md p-1 text-muted-foreground hover:bg-muted"
      >
        <X aria-hidden="true" className="h-4 w-4" />
      </button>
    </div>
  );
}
