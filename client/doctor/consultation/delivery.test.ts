import { mergeWhatsApp, type WhatsAppState, type WhatsAppStatus } from './delivery';

const state = (status: WhatsAppStatus | null, error: string | null = null): WhatsAppState => ({ status, error, noCredits: false });

describe('merging a WhatsApp status', () => {
  it.each([
    ['pending', 'sent', 'sent'],
    ['pending', 'read', 'read'],
    ['sent', 'delivered', 'delivered'],
    ['delivered', 'sent', 'delivered'],
    ['read', 'delivered', 'read'],
    ['read', 'pending', 'read'],
    ['read', 'failed', 'failed'],
    ['failed', 'pending', 'pending'],
    ['failed', 'sent', 'sent'],
    ['pending', 'bogus', 'pending'],
  ] as const)('%s then %s is %s', (current, next, expected) => {
    expect(mergeWhatsApp(state(current), { status: next }).status).toBe(expected);
  });

  it('takes an error text and a true noCredits even when the status stays', () => {
    const merged = mergeWhatsApp(state('failed', 'old'), { status: 'failed', error: 'No WhatsApp credits remaining', noCredits: true });
    expect(merged).toEqual({ status: 'failed', error: 'No WhatsApp credits remaining', noCredits: true });
    expect(mergeWhatsApp(merged, { noCredits: false })).toBe(merged);
  });
});
