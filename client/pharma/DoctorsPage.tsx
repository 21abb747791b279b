import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PharmaDoctorsPage() {
  return <PlaceholderPage title="Doctors" />;
}
