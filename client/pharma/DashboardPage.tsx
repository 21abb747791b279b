import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PharmaDashboardPage() {
  return <PlaceholderPage title="Dashboard" />;
}
