import type { Patient } from '../../records';
import { DeliveryPanel } from './DeliveryPanel';

/** What replaces the form once the consultation is saved: the prescription's way to the patient. */
export function SavedView({ consultationId, patient }: { consultationId: string; patient: Patient }) {
  return <DeliveryPanel consultationId={consultationId} patient={patient} />;
}
