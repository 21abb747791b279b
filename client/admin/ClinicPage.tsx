import { PlaceholderPage } from '../core/PlaceholderPage';

export default function ClinicPage() {
  return <PlaceholderPage title="My Clinic" />;
}
