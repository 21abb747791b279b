/**
 * Where the service lives. A page served over http(s) comes from the local
 * service itself (the kiosk's web address, browser tests), so the service is
 * its own origin. The desktop host serves the page from its own scheme and
 * reaches the service at the build setting.
 */
export function resolveApiBaseUrl(
  loc: Pick<Location, 'protocol' | 'origin'> = window.location,
  buildSetting: string | undefined = import.meta.env.VITE_API_BASE_URL,
): string {
  if (loc.protocol === 'http:' || loc.protocol === 'https:') return `${loc.origin}/api`;
  const configured = buildSetting?.trim();
  return (configured || 'http://127.0.0.1:5080/api').replace(/\/+$/, '');
}

export const apiBaseUrl = resolveApiBaseUrl();

/**
 * The payment checkout's script. A release build names the provider's published script; local
 * builds use the stand-in checkout that the local service serves.
 */
export const checkoutScriptUrl: string = import.meta.env.VITE_CHECKOUT_SCRIPT_URL?.trim() || `${apiBaseUrl}/whatsapp-credits/checkout.js`;
