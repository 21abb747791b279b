import { UpdateBanner } from './UpdateBanner';

/**
 * The desktop title bar is drawn only when the page sees the host's global
 * programming interface object. Our host keeps the operating system's own
 * window frame and grants no window commands, so there is nothing to draw.
 */
export function DesktopTitleBar() {
  return null;
}

/** Where the update banner of the update facility appears. */
export function UpdateBannerSlot() {
  return <UpdateBanner />;
}
