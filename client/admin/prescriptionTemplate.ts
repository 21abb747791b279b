// The clinic's prescription template as the template page edits it: the record, its defaults,
// the choices offered, and the few rules the page and its preview share.

export type Align = 'left' | 'center' | 'right';

export interface PrescriptionTemplate {
  headerText: string;
  headerSubtitle: string;
  headerAlign: Align;
  headerFontSize: number;
  logoUrl: string | null;
  logoData: string | null;
  showClinicPhone: boolean;
  showClinicEmail: boolean;
  doctorDesignation: string;
  paperSize: 'A4' | 'A5';
  showSymptoms: boolean;
  showDiagnosis: boolean;
  showAdvice: boolean;
  showFee: boolean;
  showQrCode: boolean;
  footerText: string;
  footerAlign: Align;
  accentColor: string;
  fontFamily: 'Helvetica' | 'Times' | 'Courier';
  spacing: 'compact' | 'normal' | 'spacious';
  watermarkText: string | null;
  watermarkOpacity: number;
  logoWatermarkEnabled: boolean;
}

/** Returned with the template, never sent back. */
export interface ClinicFields {
  clinicId?: string | null;
  clinicName?: string | null;
  clinicAddress?: string | null;
  clinicCity?: string | null;
  clinicPhone?: string | null;
  clinicEmail?: string | null;
}

export type TemplateCopy = PrescriptionTemplate & ClinicFields;

export const READ_ONLY_FIELDS = ['clinicName', 'clinicAddress', 'clinicCity', 'clinicPhone', 'clinicEmail', 'clinicId'] as const;

export const TEMPLATE_DEFAULTS: PrescriptionTemplate = {
  headerText: '',
  headerSubtitle: '',
  headerAlign: 'center',
  headerFontSize: 18,
  logoUrl: null,
  logoData: null,
  showClinicPhone: true,
  showClinicEmail: true,
  doctorDesignation: 'MBBS, MD',
  paperSize: 'A4',
  showSymptoms: true,
  showDiagnosis: true,
  showAdvice: true,
  showFee: true,
  showQrCode: true,
  footerText: 'Thank you for visiting us.',
  footerAlign: 'center',
  accentColor: '#2563eb',
  fontFamily: 'Helvetica',
  spacing: 'normal',
  watermarkText: null,
  watermarkOpacity: 8,
  logoWatermarkEnabled: false,
};

export const ACCENT_SWATCHES = ['#2563eb', '#059669', '#dc2626', '#7c3aed', '#d97706', '#0891b2', '#be185d', '#4f46e5', '#15803d', '#1d4ed8'];

export const FONT_SIZE_MIN = 12;
export const FONT_SIZE_MAX = 28;
export const MAX_LOGO_BYTES = 512000;
export const MAX_WATERMARK_LENGTH = 50;

/** The service's reply laid over the defaults; a field it did not return keeps its default. */
export function withLoaded(reply: unknown): TemplateCopy {
  const loaded = reply && typeof reply === 'object' ? (reply as Partial<TemplateCopy>) : {};
  const copy: TemplateCopy = { ...TEMPLATE_DEFAULTS };
  for (const [key, value] of Object.entries(loaded)) if (value !== undefined) (copy as unknown as Record<string, unknown>)[key] = value;
  return copy;
}

/** What "Save Template" sends: every field of the copy but the clinic's own. */
export function requestBody(copy: TemplateCopy): PrescriptionTemplate {
  const body: Record<string, unknown> = { ...copy };
  for (const key of READ_ONLY_FIELDS) delete body[key];
  return body as unknown as PrescriptionTemplate;
}

/** "Reset": the defaults with the clinic's name and address as the letterhead; the clinic fields stay. */
export function resetCopy(copy: TemplateCopy): TemplateCopy {
  const clinic: ClinicFields = {};
  for (const key of READ_ONLY_FIELDS) clinic[key] = copy[key];
  return {
    ...TEMPLATE_DEFAULTS,
    ...clinic,
    headerText: copy.clinicName ?? '',
    headerSubtitle: [copy.clinicAddress, copy.clinicCity].filter((part) => part).join(', '),
  };
}

/** The logo shown and used: a newly chosen one, else the stored one. */
export function shownLogo(t: PrescriptionTemplate): string | null {
  return t.logoData || t.logoUrl || null;
}

/** The accent washed towards white, as the table's header row carries it: c → c + (255 − c) × 0.95. */
export function headerTint(accent: string): string {
  const match = /^#([0-9a-f]{6})$/i.exec(accent.trim());
  if (!match) return '#f5f5f5';
  const channels = [0, 2, 4].map((i) => parseInt(match[1].slice(i, i + 2), 16));
  return `#${channels.map((c) => Math.round(c + (255 - c) * 0.95).toString(16).padStart(2, '0')).join('')}`;
}

/** A colour the preview can draw: the typed accent when it is one, else the default. */
export function usableAccent(accent: string): string {
  return /^#[0-9a-f]{6}$/i.test(accent.trim()) ? accent.trim() : TEMPLATE_DEFAULTS.accentColor;
}

export interface PreviewScale {
  maxWidth: number;
  aspectRatio: string;
  /** How a header font size in points becomes preview pixels. */
  titleFactor: number;
  logo: number;
  logoWatermark: number;
  watermark: number;
  text: { subtitle: number; contact: number; doctor: number; date: number; body: number; rx: number; table: number; footer: number; footerSmall: number };
}

/** The preview's page outline and its small type, by paper size. */
export function previewScale(paperSize: string): PreviewScale {
  return paperSize === 'A5'
    ? {
        maxWidth: 420,
        aspectRatio: '148 / 210',
        titleFactor: 0.55,
        logo: 24,
        logoWatermark: 140,
        watermark: 28,
        text: { subtitle: 5.5, contact: 5, doctor: 8.5, date: 7.5, body: 6.5, rx: 14, table: 6, footer: 5, footerSmall: 4.5 },
      }
    : {
        maxWidth: 560,
        aspectRatio: '210 / 297',
        titleFactor: 0.7,
        logo: 32,
        logoWatermark: 200,
        watermark: 38,
        text: { subtitle: 7.5, contact: 6.5, doctor: 10, date: 8.5, body: 8, rx: 18, table: 7.5, footer: 6.5, footerSmall: 5.5 },
      };
}

/** The font size after a − or + step, kept within 12 to 28. */
export function steppedFontSize(size: number, step: number): number {
  return Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, size + step));
}
