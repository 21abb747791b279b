import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PharmaAnalyticsPage() {
  return <PlaceholderPage title="Analytics" />;
}
