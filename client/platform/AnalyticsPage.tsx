import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PlatformAnalyticsPage() {
  return <PlaceholderPage title="Analytics" />;
}
