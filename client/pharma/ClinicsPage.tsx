import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PharmaClinicsPage() {
  return <PlaceholderPage title="Clinics" />;
}
