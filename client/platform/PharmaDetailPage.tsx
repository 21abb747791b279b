import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PharmaDetailPage() {
  return <PlaceholderPage title="Pharma Partner" />;
}
