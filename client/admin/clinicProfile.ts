// The clinic profile form's rules: the language choices, and how edits apply to the page's copy
// of the clinic record.

export interface ClinicRecord {
  id?: string;
  name?: string | null;
  phone?: string | null;
  email?: string | null;
  consultationFee?: number | null;
  address?: string | null;
  city?: string | null;
  announcementLanguage?: string;
  voiceGender?: string;
  announcementsEnabled?: boolean;
  [other: string]: unknown;
}

export const LANGUAGE_GROUPS = [
  {
    label: 'Primary',
    options: [
      { value: 'en', label: 'English' },
      { value: 'mr', label: 'Marathi (मराठी)' },
      { value: 'hi', label: 'Hindi (हिन्दी)' },
    ],
  },
  {
    label: 'Regional Languages',
    options: [
      { value: 'as', label: 'Assamese (অসমীয়া)' },
      { value: 'bn', label: 'Bengali (বাংলা)' },
      { value: 'gu', label: 'Gujarati (ગુજરાતી)' },
      { value: 'kn', label: 'Kannada (ಕನ್ನಡ)' },
      { value: 'ml', label: 'Malayalam (മലയാളം)' },
      { value: 'or', label: 'Odia (ଓଡ଼ିଆ)' },
      { value: 'pa', label: 'Punjabi (ਪੰਜਾਬੀ)' },
      { value: 'ta', label: 'Tamil (தமிழ்)' },
      { value: 'te', label: 'Telugu (తెలుగు)' },
      { value: 'ur', label: 'Urdu (اردو)' },
    ],
  },
] as const;

export const VOICE_OPTIONS = [
  { value: 'female', label: 'Female Voice' },
  { value: 'male', label: 'Male Voice' },
] as const;

/** The fee typed in the field: its decimal value, or null when it is empty or not a number. */
export function parseFee(text: string): number | null {
  const value = parseFloat(text);
  return Number.isNaN(value) ? null : value;
}

/**
 * The copy with one field edited. Only edited fields are added: a setting the clinic never chose
 * stays out of the saved record even though its input shows a default.
 */
export function withEdit<K extends keyof ClinicRecord>(record: ClinicRecord, key: K, value: ClinicRecord[K]): ClinicRecord {
  return { ...record, [key]: value };
}

/** What an input shows for a field: the stored value, else the form's default. */
export function shown(record: ClinicRecord) {
  return {
    name: record.name ?? '',
    phone: record.phone ?? '',
    email: record.email ?? '',
    consultationFee: record.consultationFee == null || Number.isNaN(record.consultationFee) ? '' : String(record.consultationFee),
    address: record.address ?? '',
    city: record.city ?? '',
    announcementLanguage: record.announcementLanguage || 'en',
    voiceGender: record.voiceGender || 'female',
    announcementsEnabled: record.announcementsEnabled ?? true,
  };
}
