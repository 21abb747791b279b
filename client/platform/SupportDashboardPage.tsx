import { PlaceholderPage } from '../core/PlaceholderPage';

export default function SupportDashboardPage() {
  return <PlaceholderPage title="Tickets" />;
}
