// The pharma partner pages' rules: what a company form sends, how members are labelled, and how
// a pasted catalogue is read.

import type { PharmaCompanyRecord } from '../pharma/company';

export type BrandingConfig = NonNullable<PharmaCompanyRecord['brandingConfig']>;

/** A partner as the operators' list and detail show it: its record and its head counts. */
export interface PharmaCompany extends PharmaCompanyRecord {
  isActive: boolean;
  activeDoctors: number;
  activeClinics: number;
  activeReps: number;
}

export interface PharmaTeamMember {
  id: string;
  name: string;
  email: string;
  phone?: string;
  role: string;
  isTeamLead: boolean;
  territory?: { state: string; district?: string };
  isActive: boolean;
  mustChangePassword: boolean;
}

export interface CatalogMedicine {
  name: string;
  composition: string;
  packSize: string;
}

export const BRAND_SWITCHES = [
  { key: 'showInSidebar', create: 'Show in Sidebar Footer', hint: '"Powered by [Brand]" in doctor\'s sidebar', detail: 'Sidebar footer' },
  { key: 'showOnPrescription', create: 'Show on Prescription PDF', hint: '"In association with [Brand]" on prescription', detail: 'Prescription PDF' },
  { key: 'showOnKiosk', create: 'Show on Kiosk Screen', hint: 'Logo on patient self-service kiosk', detail: 'Kiosk screen' },
] as const;

export type CompanyForm = {
  name: string;
  brandName: string;
  brandTagline: string;
  contactEmail: string;
  contactPhone: string;
  address: string;
  city: string;
  state: string;
  pincode: string;
  gstin: string;
};

export const EMPTY_COMPANY_FORM: CompanyForm = {
  name: '',
  brandName: '',
  brandTagline: '',
  contactEmail: '',
  contactPhone: '',
  address: '',
  city: '',
  state: '',
  pincode: '',
  gstin: '',
};

export function isEmailAddress(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());
}

/** The company's fields as the service takes them: an empty tagline or GSTIN is left out. */
export function companyBody(form: CompanyForm, brandingConfig: BrandingConfig): Record<string, unknown> {
  const { brandTagline, gstin, ...required } = form;
  return {
    ...required,
    ...(brandTagline.trim() ? { brandTagline } : {}),
    ...(gstin.trim() ? { gstin } : {}),
    brandingConfig: {
      showInSidebar: !!brandingConfig.showInSidebar,
      showOnPrescription: !!brandingConfig.showOnPrescription,
      showOnKiosk: !!brandingConfig.showOnKiosk,
    },
  };
}

/** The edit form of a stored company: an absent tagline or GSTIN is empty. */
export function formOf(c: PharmaCompany): CompanyForm {
  return {
    name: c.name,
    brandName: c.brandName,
    brandTagline: c.brandTagline ?? '',
    contactEmail: c.contactEmail,
    contactPhone: c.contactPhone,
    address: c.address,
    city: c.city,
    state: c.state,
    pincode: c.pincode,
    gstin: c.gstin ?? '',
  };
}

/** The badge beside a member's name on the operators' page. */
export function memberBadge(m: Pick<PharmaTeamMember, 'role' | 'isTeamLead'>): 'Admin' | 'Team Lead' | 'Rep' {
  if (m.role === 'pharma_admin') return 'Admin';
  return m.isTeamLead ? 'Team Lead' : 'Rep';
}

/** The member's status: pending set-up first, whatever the active flag says. */
export function memberStatus(m: Pick<PharmaTeamMember, 'mustChangePassword' | 'isActive'>): 'Pending Setup' | 'Active' | 'Inactive' {
  if (m.mustChangePassword) return 'Pending Setup';
  return m.isActive ? 'Active' : 'Inactive';
}

export type CatalogueParse = { ok: true; items: CatalogMedicine[] } | { ok: false; error: string };

function filled(v: unknown): v is string {
  return typeof v === 'string' && v.trim() !== '';
}

/** Reads the pasted catalogue: a JSON array whose items need a name and a composition. */
export function parseCatalogue(text: string): CatalogueParse {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (err) {
    return { ok: false, error: `Invalid JSON: ${err instanceof Error ? err.message : String(err)}` };
  }
  if (!Array.isArray(parsed)) return { ok: false, error: 'Invalid JSON: Must be a JSON array' };
  const items: CatalogMedicine[] = [];
  for (const item of parsed as unknown[]) {
    if (!item || typeof item !== 'object') continue;
    const { name, composition, packSize } = item as Record<string, unknown>;
    if (!filled(name) || !filled(composition)) continue;
    items.push({ name, composition, packSize: typeof packSize === 'string' ? packSize : '' });
  }
  if (items.length === 0) return { ok: false, error: "No valid medicines found. Each item needs at least 'name' and 'composition'." };
  return { ok: true, items };
}

export const CATALOGUE_PLACEHOLDER = `Paste JSON array, e.g.:
[
  { "name": "Paracetamol 650", "composition": "Paracetamol 650mg", "packSize": "Strip of 15 tablets" },
  { "name": "Cetirizine 10", "composition": "Cetirizine 10mg", "packSize": "Strip of 10 tablets" }
]`;
