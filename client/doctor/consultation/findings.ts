// The fixed lists of the findings form.

import type { Vitals } from '../../records';

export const VITAL_INPUTS: ReadonlyArray<{ key: keyof Vitals; label: string; placeholder: string; numeric: boolean }> = [
  { key: 'bp', label: 'BP (mmHg)', placeholder: '120/80', numeric: false },
  { key: 'pulse', label: 'Pulse (/min)', placeholder: '72', numeric: true },
  { key: 'temp', label: 'Temp (°F)', placeholder: '98.6', numeric: false },
  { key: 'spo2', label: 'SpO2 (%)', placeholder: '98', numeric: true },
  { key: 'weight', label: 'Weight (kg)', placeholder: '65', numeric: false },
  { key: 'height', label: 'Height (cm)', placeholder: '170', numeric: true },
];

export const STANDARD_FINDINGS = [
  'NAD',
  'Pallor+',
  'Icterus+',
  'Cyanosis-',
  'Clubbing-',
  'Edema+',
  'Lymphadenopathy-',
  'JVP normal',
  'Chest clear',
  'S1S2 normal',
  'Soft abdomen',
  'No organomegaly',
] as const;

export const INVESTIGATIONS = [
  'CBC',
  'ESR',
  'CRP',
  'RBS',
  'FBS/PPBS',
  'HbA1c',
  'LFT',
  'KFT',
  'Lipid Profile',
  'TFT',
  'Urine R/M',
  'ECG',
  'X-Ray Chest',
  'USG Abdomen',
  'CT Scan',
  'MRI',
  'Blood Culture',
  'Uric Acid',
  'Vitamin D',
  'Vitamin B12',
  'Iron Studies',
  'Serum Electrolytes',
] as const;

/** A standard finding appended to the examination text, after ", " unless the text is empty. */
export function appendFinding(text: string, finding: string): string {
  return text === '' ? finding : `${text}, ${finding}`;
}

/** An unselected test goes to the end of the selection; a selected one leaves it. */
export function toggleInvestigation(selected: readonly string[], test: string): string[] {
  return selected.includes(test) ? selected.filter((t) => t !== test) : [...selected, test];
}
