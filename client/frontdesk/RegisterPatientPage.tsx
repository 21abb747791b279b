import { PlaceholderPage } from '../core/PlaceholderPage';

export default function RegisterPatientPage() {
  return <PlaceholderPage title="Register Patient" />;
}
