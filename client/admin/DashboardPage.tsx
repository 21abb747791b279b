import { PlaceholderPage } from '../core/PlaceholderPage';

export default function AdminDashboardPage() {
  return <PlaceholderPage title="Clinic Dashboard" />;
}
