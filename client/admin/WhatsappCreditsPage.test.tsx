import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { fakeService, renderSignedIn } from '../frontdesk/testKit';
import WhatsappCreditsPage, { txLabel } from './WhatsappCreditsPage';

const packs = [
  { id: 'p1', name: 'Starter Pack', credits: 1000, price: 499, sortOrder: 1 },
  { id: 'p2', name: 'Value Pack', credits: 3000, price: 1499, sortOrder: 2 },
];
const balance = { free: 40, freeAllocated: 100, paid: 0, total: 40, lowBalance: true, criticalBalance: false };

/** A checkout that only records how it was opened; the test plays the buyer's part. */
class FakeCheckout {
  static last: FakeCheckout | null = null;
  failed?: (r: { error?: { description?: string } }) => void;
  constructor(readonly options: { handler: (r: unknown) => void; modal: { ondismiss: () => void }; description: string }) {
    FakeCheckout.last = this;
  }
  on(_event: string, handler: (r: { error?: { description?: string } }) => void) {
    this.failed = handler;
  }
  open() {}
}

function serve() {
  return fakeService({
    'GET /whatsapp-credits/balance': () => ({ body: balance }),
    'GET /whatsapp-credits/packs': () => ({ body: packs }),
    'GET /whatsapp-credits/transactions': () => ({ body: [{ id: 't1', txType: 'debit', amount: -1, createdAt: '2027-01-15T04:10:00.000Z', patientName: 'Asha Patil' }] }),
    'POST /whatsapp-credits/packs/p2/create-order': () => ({ body: { orderId: 'order_1', amount: 179900, currency: 'INR', razorpayKeyId: 'key', pack: { name: 'Value Pack', credits: 3000 } } }),
  });
}

describe("the clinic's WhatsApp credits", () => {
  beforeEach(() => {
    window.Razorpay = FakeCheckout as never;
  });
  afterEach(() => {
    delete window.Razorpay;
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    ['debit', 'WhatsApp Sent', 'text-red-600'],
    ['free_reset', 'Monthly Reset', 'text-blue-700'],
    ['bonus_grant', 'bonus_grant', 'text-gray-600'],
  ])('labels %s as %s', (type, label, colour) => {
    expect(txLabel(type)).toEqual({ label, colour });
  });

  it('shows the price table, BEST VALUE on sort order 2, and the history', async () => {
    serve();
    renderSignedIn(<WhatsappCreditsPage />, '/admin/whatsapp-credits');
    const value = await screen.findByRole('article', { name: 'Value Pack' });
    expect(value).toHaveTextContent('BEST VALUE');
    expect(screen.getByRole('article', { name: 'Starter Pack' })).not.toHaveTextContent('BEST VALUE');
    const starter = within(screen.getByRole('article', { name: 'Starter Pack' }));
    expect(starter.getByText('GST (18%)').nextSibling).toHaveTextContent('₹90');
    expect(starter.getByText('Platform fee (2%)').nextSibling).toHaveTextContent('₹10');
    expect(starter.getByText('Total').nextSibling).toHaveTextContent('₹599');
    expect(starter.getByText('₹0.50/message')).toBeInTheDocument();
    expect(screen.getByRole('group', { name: 'Free Credits (Monthly)' })).toHaveTextContent('40 of 100 remaining');
    expect(screen.getByRole('group', { name: 'Total Available' })).toHaveTextContent('Low balance — consider recharging');
    expect(screen.getByText('WhatsApp Sent')).toBeInTheDocument();
    expect(screen.getByText('Patient: Asha Patil')).toBeInTheDocument();
    expect(screen.getByText('-1')).toHaveClass('text-red-600');
  });

  it('disables every buy button while one purchase runs; a dismissal enables them all, a failure shows its description', async () => {
    serve();
    renderSignedIn(<WhatsappCreditsPage />, '/admin/whatsapp-credits');
    const value = await screen.findByRole('article', { name: 'Value Pack' });
    fireEvent.click(within(value).getByRole('button', { name: 'Buy Now' }));
    expect(await within(value).findByRole('button', { name: 'Processing...' })).toBeDisabled();
    expect(within(screen.getByRole('article', { name: 'Starter Pack' })).getByRole('button', { name: 'Buy Now' })).toBeDisabled();
    await waitFor(() => expect(FakeCheckout.last).not.toBeNull());
    expect(FakeCheckout.last!.options.description).toBe('WhatsApp Credits: Value Pack (3,000 credits)');

    FakeCheckout.last!.options.modal.ondismiss();
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Buy Now' }).every((b) => !(b as HTMLButtonElement).disabled)).toBe(true));

    FakeCheckout.last = null;
    fireEvent.click(within(value).getByRole('button', { name: 'Buy Now' }));
    await waitFor(() => expect(FakeCheckout.last).not.toBeNull());
    FakeCheckout.last!.failed!({ error: { description: 'Card declined by the bank' } });
    expect(await screen.findByText('Card declined by the bank')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'Buy Now' })).toHaveLength(2);
  });
});
