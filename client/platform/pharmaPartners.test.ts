import { describe, expect, it } from 'vitest';
import { companyBody, EMPTY_COMPANY_FORM, memberBadge, memberStatus, parseCatalogue } from './pharmaPartners';

describe('parseCatalogue', () => {
  it.each([
    ['not json', /^Invalid JSON: ./],
    ['{"name":"A","composition":"B"}', /^Invalid JSON: Must be a JSON array$/],
    ['[{"name":"A"},{"composition":"B"},{"name":" ","composition":"C"},null,3]', /^No valid medicines found\. Each item needs at least 'name' and 'composition'\.$/],
  ])('refuses %s', (text, error) => {
    const r = parseCatalogue(text);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.error).toMatch(error);
  });

  it.each([
    ['[{"name":"A"},{"name":"B","composition":"C"}]', [{ name: 'B', composition: 'C', packSize: '' }]],
    ['[{"name":"B","composition":"C","packSize":"10 tabs"},{"name":"D","composition":"E","packSize":4}]', [
      { name: 'B', composition: 'C', packSize: '10 tabs' },
      { name: 'D', composition: 'E', packSize: '' },
    ]],
  ])('keeps the items with a name and a composition: %s', (text, items) => {
    expect(parseCatalogue(text)).toEqual({ ok: true, items });
  });
});

describe('member labels', () => {
  it.each([
    [{ role: 'pharma_admin', isTeamLead: true }, 'Admin'],
    [{ role: 'pharma_rep', isTeamLead: true }, 'Team Lead'],
    [{ role: 'pharma_rep', isTeamLead: false }, 'Rep'],
  ])('%o shows %s', (m, badge) => expect(memberBadge(m)).toBe(badge));

  it.each([
    [{ mustChangePassword: true, isActive: false }, 'Pending Setup'],
    [{ mustChangePassword: false, isActive: true }, 'Active'],
    [{ mustChangePassword: false, isActive: false }, 'Inactive'],
  ])('%o is %s', (m, status) => expect(memberStatus(m)).toBe(status));
});

describe('companyBody', () => {
  it('leaves out an empty tagline and GSTIN and sends every switch', () => {
    const body = companyBody({ ...EMPTY_COMPANY_FORM, name: 'Zenova', brandTagline: '  ', gstin: '' }, { showOnKiosk: true });
    expect(body).not.toHaveProperty('brandTagline');
    expect(body).not.toHaveProperty('gstin');
    expect(body.brandingConfig).toEqual({ showInSidebar: false, showOnPrescription: false, showOnKiosk: true });
  });
});
