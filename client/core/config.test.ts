import { resolveApiBaseUrl } from './config';
import { applyStyleNonce, pageStyleNonce } from './styleNonce';

describe('service base URL', () => {
  it.each([
    ['a page served by the service over http', { protocol: 'http:', origin: 'http://10.0.0.5:5080' }, undefined, 'http://10.0.0.5:5080/api'],
    ['a page served over https ignores the build setting', { protocol: 'https:', origin: 'https://kiosk.clinic.in' }, 'https://x/api', 'https://kiosk.clinic.in/api'],
    ['the desktop scheme uses the build setting', { protocol: 'halvora:', origin: 'halvora://localhost' }, 'https://api.halvora.in/api/', 'https://api.halvora.in/api'],
    ['the desktop scheme without a setting uses the local service', { protocol: 'halvora:', origin: 'halvora://localhost' }, '  ', 'http://127.0.0.1:5080/api'],
  ])('%s', (_name, loc, setting, expected) => {
    expect(resolveApiBaseUrl(loc, setting)).toBe(expected);
  });
});

describe('style nonce', () => {
  it('gives every style element the page made the nonce of the served page', () => {
    const doc = document.implementation.createHTMLDocument('t');
    const own = doc.createElement('style');
    own.setAttribute('nonce', 'abc123');
    doc.head.append(own);
    applyStyleNonce(doc);
    expect(doc.createElement('style').nonce).toBe('abc123');
    expect(doc.createElement('div').hasAttribute('nonce')).toBe(false);
  });

  it('leaves things alone when the page was not served through the content code', () => {
    const doc = document.implementation.createHTMLDocument('t');
    const own = doc.createElement('style');
    own.setAttribute('nonce', '__HALVORA_STYLE_NONCE__');
    doc.head.append(own);
    expect(pageStyleNonce(doc)).toBeUndefined();
  });
});
