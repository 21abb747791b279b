import { lazy, Suspense } from 'react';

/**
 * The desktop title bar is drawn only when the page sees the host's global
 * programming interface object. Our host keeps the operating system's own
 * window frame and grants no window commands, so there is nothing to draw.
 */
export function DesktopTitleBar() {
  return null;
}

// Fetched only inside the desktop host, after the first page is drawn: a browser never needs it,
// and the sign-in page does not wait for it. A banner that cannot load just does not appear.
const UpdateBanner = lazy(() =>
  import('./UpdateBanner').then(
    (m) => ({ default: m.UpdateBanner }),
    () => ({ default: () => null }),
  ),
);

/** Where the update banner of the update facility appears. */
export function UpdateBannerSlot() {
  if (!('__HALVORA__' in globalThis)) return null;
  return (
    <Suspense fallback={null}>
      <UpdateBanner />
    </Suspense>
  );
}
