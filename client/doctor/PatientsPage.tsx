import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PatientsPage() {
  return <PlaceholderPage title="Patients" />;
}
