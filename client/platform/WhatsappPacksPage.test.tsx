import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { fakeService, renderSignedIn } from '../frontdesk/testKit';
import WhatsappPacksPage, { packBody, packSummary } from './WhatsappPacksPage';

const packs = [
  { id: 'p1', name: 'Starter Pack', credits: 1000, price: 499, sortOrder: 1, isActive: true },
  { id: 'p2', name: 'Value Pack', credits: 3000, price: 1499, sortOrder: 2, isActive: false, description: 'Busy clinics' },
];
const usage = [
  { orgId: 'org-1', orgName: 'Arogya Clinic', freeCredits: 40, freeAllocated: 100, paidCredits: 500, total: 540 },
  { orgId: '0123456789abcdef', freeCredits: 0, freeAllocated: 0, paidCredits: 0, total: 0 },
];

describe("the operators' credit packs", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    [{ name: ' Value ', credits: '3000', price: '1499.50', sortOrder: '', description: '' }, null, { name: 'Value', credits: 3000, price: 1499.5, sortOrder: 0 }],
    [{ name: 'Value', credits: '3000', price: '999', sortOrder: '2', description: 'Busy' }, 'p2', { id: 'p2', name: 'Value', credits: 3000, price: 999, sortOrder: 2, description: 'Busy' }],
  ])('saves %o as %s', (form, id, body) => {
    expect(packBody(form, id)).toEqual(body);
  });

  it('sums up a pack with GST, fee and price per message', () => {
    expect(packSummary({ credits: 3000, price: 1499 })).toBe('3,000 credits · ₹1,499 + GST = ₹1,799· ₹0.50/msg');
    expect(packSummary({ credits: 2000, price: 999 })).toBe('2,000 credits · ₹999 + GST = ₹1,199· ₹0.50/msg');
  });

  it('lists packs and usage, and an edit sends the pack id', async () => {
    const service = fakeService({
      'GET /whatsapp-credits/admin/packs': () => ({ body: packs }),
      'GET /whatsapp-credits/admin/usage': () => ({ body: usage }),
      'POST /whatsapp-credits/admin/packs': () => ({ status: 200, body: {} }),
    });
    renderSignedIn(<WhatsappPacksPage />, '/superadmin/whatsapp-packs');
    const value = await screen.findByRole('listitem', { name: 'Value Pack' });
    expect(value).toHaveTextContent('Disabled');
    expect(within(value).getByRole('button', { name: 'Enable' })).toHaveClass('text-emerald-700');
    // An organisation without credits is listed but not counted.
    expect(screen.getByText('1 orgs · 540 total credits in field')).toBeInTheDocument();
    expect(screen.getByText('01234567...')).toHaveAttribute('title', '0123456789abcdef');

    fireEvent.click(within(value).getByRole('button', { name: 'Edit' }));
    expect(screen.getByRole('heading', { name: 'Edit Pack' })).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Price (excl GST) *'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Pack' }));
    expect(await screen.findByText('Please fill all required fields')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Price (excl GST) *'), { target: { value: '1299.5' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Pack' }));
    expect(await screen.findByText('Pack updated')).toBeInTheDocument();
    await waitFor(() => expect(service.find('POST', '/whatsapp-credits/admin/packs')).toHaveLength(1));
    expect(service.find('POST', '/whatsapp-credits/admin/packs')[0]!.json).toEqual({ id: 'p2', name: 'Value Pack', credits: 3000, price: 1299.5, sortOrder: 2, description: 'Busy clinics' });
  });
});
