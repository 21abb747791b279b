import { useEffect, useState } from 'react';
import { api } from './apiClient';
import { isInternalRole, type User } from './roles';

export interface Sponsor {
  brandName: string;
  tagline?: string;
}

interface ClinicProfile {
  pharmaBranding?: { showInSidebar?: boolean; brandName?: string; tagline?: string } | null;
}

/** The sponsoring company's line in the navigation, for clinic users of a sponsored clinic. */
export function useSponsor(user: User | null): Sponsor | null {
  const [sponsor, setSponsor] = useState<Sponsor | null>(null);
  const pharmaId = user?.pharmaId ?? null;
  const role = user?.role;
  const asks = !!pharmaId && !isInternalRole(role);

  useEffect(() => {
    if (!asks) return;
    let live = true;
    api.get<ClinicProfile>('/clinic/profile').then(
      (res) => {
        if (!live) return;
        const b = res.data?.pharmaBranding;
        setSponsor(b?.showInSidebar && b.brandName ? { brandName: b.brandName, tagline: b.tagline || undefined } : null);
      },
      () => live && setSponsor(null),
    );
    return () => {
      live = false;
    };
  }, [asks, pharmaId, role]);

  return asks ? sponsor : null;
}
