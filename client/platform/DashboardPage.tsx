import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PlatformDashboardPage() {
  return <PlaceholderPage title="Platform Dashboard" />;
}
