import type { LucideIcon } from 'lucide-react';
import {
  Building,
  CalendarCheck,
  CalendarOff,
  ChartColumn,
  ClipboardList,
  Factory,
  LayoutDashboard,
  ListOrdered,
  MapPin,
  MessageCircle,
  Package,
  Pill,
  Settings,
  Stethoscope,
  Ticket,
  TrendingUp,
  UserPlus,
  Users,
  Megaphone,
  Hospital,
} from 'lucide-react';

export interface NavItem {
  label: string;
  to: string;
  icon: LucideIcon;
}

const item = (label: string, to: string, icon: LucideIcon): NavItem => ({ label, to, icon });

const NAV_ITEMS: Record<string, readonly NavItem[]> = {
  superadmin: [
    item('Dashboard', '/superadmin/dashboard', LayoutDashboard),
    item('Organizations', '/superadmin/orgs', Building),
    item('Team', '/superadmin/team', Users),
    item('Pharma Partners', '/superadmin/pharma', Factory),
    item('WA Credit Packs', '/superadmin/whatsapp-packs', Package),
    item('Analytics', '/superadmin/analytics', ChartColumn),
  ],
  admin: [
    item('Dashboard', '/admin/dashboard', LayoutDashboard),
    item('Queue', '/doctor/dashboard', ListOrdered),
    item('Patients', '/doctor/patients', Users),
    item('My Formulary', '/doctor/formulary', Pill),
    item('Team', '/admin/team', UserPlus),
    item('My Clinic', '/admin/clinic', Hospital),
    item('Attendance', '/admin/attendance', CalendarCheck),
    item('Leave Requests', '/admin/leave', CalendarOff),
    item('WhatsApp Credits', '/admin/whatsapp-credits', MessageCircle),
    item('Analytics', '/admin/analytics', ChartColumn),
    item('Settings', '/doctor/settings', Settings),
  ],
  doctor: [
    item('Dashboard', '/doctor/dashboard', LayoutDashboard),
    item('Patients', '/doctor/patients', Users),
    item('My Formulary', '/doctor/formulary', Pill),
    item('Analytics', '/doctor/analytics', ChartColumn),
    item('Settings', '/doctor/settings', Settings),
  ],
  staff: [
    item('Dashboard', '/staff/dashboard', LayoutDashboard),
    item('Register Patient', '/staff/register', UserPlus),
  ],
  marketing: [
    item('My Referrals', '/marketing/referrals', Megaphone),
    item('Performance', '/marketing/performance', TrendingUp),
  ],
  support: [item('Tickets', '/support/dashboard', Ticket)],
  pharma_admin: [
    item('Dashboard', '/pharma/dashboard', LayoutDashboard),
    item('Team', '/pharma/team', Users),
    item('Clinics', '/pharma/clinics', Hospital),
    item('Doctors', '/pharma/doctors', Stethoscope),
    item('Visit Log', '/pharma/visits', ClipboardList),
    item('Analytics', '/pharma/analytics', ChartColumn),
    item('Settings', '/pharma/settings', Settings),
  ],
  pharma_rep: [
    item('My Doctors', '/pharma/doctors', Stethoscope),
    item('Visit Log', '/pharma/visits', ClipboardList),
    item('My Territory', '/pharma/territory', MapPin),
    item('Performance', '/pharma/analytics', TrendingUp),
  ],
};

export function navItemsFor(role: string | undefined): readonly NavItem[] {
  return role && Object.hasOwn(NAV_ITEMS, role) ? NAV_ITEMS[role] : [];
}
