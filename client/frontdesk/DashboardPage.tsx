import { PlaceholderPage } from '../core/PlaceholderPage';

export default function FrontDeskDashboardPage() {
  return <PlaceholderPage title="Front Desk" />;
}
