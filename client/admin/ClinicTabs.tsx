import { Building2 } from 'lucide-react';
import { NavLink } from 'react-router';
import { PageHeading } from '../core/ui';

const TABS = [
  { to: '/admin/clinic', label: 'Clinic Profile' },
  { to: '/admin/clinic/template', label: 'Prescription Template' },
];

/** The heading and tab bar shared by the clinic's profile and prescription template pages. */
export function ClinicTabs() {
  return (
    <div className="space-y-4">
      <PageHeading>
        <Building2 className="mr-2 inline h-6 w-6 text-primary" aria-hidden="true" /> My Clinic
      </PageHeading>
      <nav aria-label="My Clinic" className="flex gap-1 border-b">
        {TABS.map((t) => (
          <NavLink
            key={t.to}
            to={t.to}
            end
            className={({ isActive }) =>
              `-mb-px border-b-2 px-4 py-2 text-sm font-medium transition ${isActive ? 'border-primary text-primary' : 'border-transparent text-muted-foreground hover:text-foreground'}`
            }
          >
            {t.label}
          </NavLink>
        ))}
      </nav>
    </div>
  );
}
