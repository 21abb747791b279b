import { useEffect, useState } from 'react';

/** An organisation as the operators see it: its first clinic's record with its own status. */
export interface OrgRecord {
  id: string;
  name: string;
  address?: string | null;
  city?: string | null;
  state?: string | null;
  pincode?: string | null;
  phone?: string | null;
  email?: string | null;
  consultationFee?: number | null;
  language?: string | null;
  announcementLanguage?: string | null;
  prescriptionLanguage?: string | null;
  voiceGender?: string | null;
  kioskEnabled?: boolean | null;
  announcementsEnabled?: boolean | null;
  isActive: boolean;
  createdAt?: string;
}

export interface OrgUser {
  id: string;
  name: string;
  email: string;
  role: string;
  isActive: boolean;
  mustChangePassword: boolean;
}

export interface DeletionSummary {
  users: number;
  patients: number;
  consultations: number;
  queueEntries: number;
}

export const LANGUAGES = [
  { code: 'en', label: 'English' },
  { code: 'mr', label: 'Marathi' },
  { code: 'hi', label: 'Hindi' },
] as const;

/** The text typed into a search box, applied once typing pauses for `delay` ms. */
export function useSettledText(text: string, delay = 300): string {
  const [settled, setSettled] = useState(text);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(text), delay);
    return () => clearTimeout(timer);
  }, [text, delay]);
  return settled;
}

/** The list's query: the applied text as typed (blanks included); none when it is empty. */
export function orgSearchQuery(applied: string): Record<string, string> | undefined {
  return applied === '' ? undefined : { search: applied };
}

export function roleLabel(role: string): string {
  return role ? role[0].toUpperCase() + role.slice(1) : role;
}

const ORG_ROLE_PILLS: Record<string, string> = {
  admin: 'bg-blue-100 text-blue-800',
  doctor: 'bg-emerald-100 text-emerald-800',
  staff: 'bg-purple-100 text-purple-800',
  marketing: 'bg-orange-100 text-orange-800',
  support: 'bg-slate-100 text-slate-700',
};
export function orgRolePill(role: string): string {
  return ORG_ROLE_PILLS[role] ?? 'bg-slate-100 text-slate-700';
}

export interface NewOrgForm {
  name: string;
  address: string;
  city: string;
  state: string;
  pincode: string;
  phone: string;
  email: string;
  adminName: string;
  adminEmail: string;
  adminPassword: string;
}

export const EMPTY_NEW_ORG: NewOrgForm = {
  name: '',
  address: '',
  city: '',
  state: '',
  pincode: '',
  phone: '',
  email: '',
  adminName: '',
  adminEmail: '',
  adminPassword: '',
};

/** The form's own rule beyond the browser's required and e-mail checks; '' when it passes. */
export function newOrgProblem(form: NewOrgForm): string {
  const filled = [form.adminName, form.adminEmail, form.adminPassword].filter((v) => v !== '').length;
  if (filled !== 0 && filled !== 3) return 'Please fill all admin fields or leave them all empty';
  if (form.adminPassword && form.adminPassword.length < 6) return 'Admin password must be at least 6 characters';
  return '';
}

/** The creation body: the admin trio only when all three are filled. */
export function newOrgBody(form: NewOrgForm): Record<string, string> {
  const { adminName, adminEmail, adminPassword, ...org } = form;
  return adminName && adminEmail && adminPassword ? { ...org, adminName, adminEmail, adminPassword } : { ...org };
}

export interface EditForm {
  name: string;
  address: string;
  city: string;
  state: string;
  pincode: string;
  phone: string;
  email: string;
  consultationFee: string;
  language: string;
  announcementLanguage: string;
  prescriptionLanguage: string;
  voiceGender: string;
  kioskEnabled: boolean;
  announcementsEnabled: boolean;
}

export function editFormOf(org: OrgRecord): EditForm {
  return {
    name: org.name ?? '',
    address: org.address ?? '',
    city: org.city ?? '',
    state: org.state ?? '',
    pincode: org.pincode ?? '',
    phone: org.phone ?? '',
    email: org.email ?? '',
    consultationFee: String(org.consultationFee ?? 500),
    language: org.language ?? 'en',
    announcementLanguage: org.announcementLanguage ?? 'mr',
    prescriptionLanguage: org.prescriptionLanguage ?? 'en',
    voiceGender: org.voiceGender ?? 'female',
    kioskEnabled: org.kioskEnabled === true,
    // Only an explicit false switches announcements off.
    announcementsEnabled: org.announcementsEnabled !== false,
  };
}

/** The whole edit form as sent; an empty or negative fee becomes 0. */
export function editBody(form: EditForm) {
  const fee = Math.trunc(Number(form.consultationFee));
  return { ...form, consultationFee: Number.isFinite(fee) && fee > 0 ? fee : 0 };
}

/** The deletion card's lines: "1 user account", "2 queue entries". */
export function deletionLines(s: DeletionSummary): string[] {
  const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
  return [
    plural(s.users, 'user account'),
    plural(s.patients, 'patient record'),
    plural(s.consultations, 'consultation'),
    `${s.queueEntries} queue entr${s.queueEntries === 1 ? 'y' : 'ies'}`,
  ];
}
