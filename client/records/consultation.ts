// Prescription text and the small readings of a consultation that several
// screens share (history, delivery, the front desk's payment panel).

import type { Consultation, PrescribedMedicine, Vitals } from './types';

export function emptyMedicine(): PrescribedMedicine {
  return { name: '', dosage: '', frequency: '', duration: '', instructions: '' };
}

function instructionsSuffix(m: PrescribedMedicine): string {
  return m.instructions && m.instructions.trim() ? ` (${m.instructions})` : '';
}

/** "{name} {dosage} - {frequency} for {duration}" plus " ({instructions})" when given. */
export function medicineLine(m: PrescribedMedicine): string {
  return `${m.name} ${m.dosage} - ${m.frequency} for ${m.duration}${instructionsSuffix(m)}`;
}

/** The consultation workspace's compact form: "{name} {dosage} - {frequency} ({duration})". */
export function medicineCompact(m: PrescribedMedicine): string {
  return `${m.name} ${m.dosage} - ${m.frequency} (${m.duration})`;
}

/** The prescription as plain text, one named medicine per line. */
export function prescriptionText(medicines: readonly PrescribedMedicine[]): string {
  return medicines
    .filter((m) => (m.name ?? '').trim() !== '')
    .map(medicineLine)
    .join('\n');
}

/** The stored prescription text is shown only for consultations without medicine rows. */
export function showsPrescriptionText(c: Pick<Consultation, 'medicines' | 'prescriptionText'>): boolean {
  return (c.medicines?.length ?? 0) === 0 && !!c.prescriptionText;
}

export const VITAL_FIELDS = ['bp', 'pulse', 'temp', 'spo2', 'weight', 'height'] as const satisfies readonly (keyof Vitals)[];

export function emptyVitals(): Vitals {
  return { bp: '', pulse: '', temp: '', spo2: '', weight: '', height: '' };
}

/** The vitals to send, or undefined when nothing was entered (the key is then left out). */
export function vitalsToSend(vitals: Vitals): Vitals | undefined {
  return VITAL_FIELDS.some((k) => (vitals[k] ?? '').trim() !== '') ? vitals : undefined;
}

export type PaymentState = 'paid' | 'waived' | 'pending';

export function paymentState(c: Pick<Consultation, 'paymentStatus'>): PaymentState {
  if (c.paymentStatus === 'paid') return 'paid';
  if (c.paymentStatus === 'waived') return 'waived';
  return 'pending';
}

/** The amount collected, or the fee when no amount was recorded. */
export function paymentAmountShown(c: Pick<Consultation, 'paymentAmount' | 'consultationFee'>): number {
  return c.paymentAmount ?? c.consultationFee;
}

/** "By: " and the consulting doctor's name, when the consultation names one. */
export function consultedByLabel(c: Pick<Consultation, 'doctor'>): string {
  return c.doctor?.name ? `By: ${c.doctor.name}` : '';
}
