/**
 * The page's content policy admits style elements only with the nonce the
 * server put on the page's own <style>. Libraries that inject <style> elements
 * (the notice area among them) know nothing of it, so every style element the
 * page creates is given that nonce as it is made.
 */
export function pageStyleNonce(doc: Document = document): string | undefined {
  const el = doc.querySelector<HTMLStyleElement>('style[nonce]');
  const nonce = el?.nonce || el?.getAttribute('nonce') || '';
  // The placeholder survives only when nothing served the page through the content code.
  return nonce && !nonce.startsWith('__') ? nonce : undefined;
}

export function applyStyleNonce(doc: Document = document) {
  const nonce = pageStyleNonce(doc);
  if (!nonce) return;
  const create = doc.createElement;
  doc.createElement = function (this: Document, tagName: string, options?: ElementCreationOptions) {
    const el = create.call(this, tagName, options);
    if (el instanceof HTMLStyleElement) el.nonce = nonce;
    return el;
  } as typeof doc.createElement;
}

applyStyleNonce();
