// The partner's own record, as GET /pharma/dashboard carries it.

export interface PharmaCompanyRecord {
  id: string;
  name: string;
  brandName: string;
  brandTagline?: string;
  contactEmail: string;
  contactPhone: string;
  address: string;
  city: string;
  state: string;
  pincode: string;
  gstin?: string;
  logoUrl?: string;
  brandingConfig?: { showInSidebar?: boolean; showOnPrescription?: boolean; showOnKiosk?: boolean };
}

export interface DashboardSummary {
  company?: PharmaCompanyRecord | null;
  stats?: { activeDoctors: number; activeClinics: number; activeReps: number };
}
