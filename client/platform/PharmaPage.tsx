import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PharmaPartnersPage() {
  return <PlaceholderPage title="Pharma Partners" />;
}
