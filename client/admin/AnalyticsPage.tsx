import { PlaceholderPage } from '../core/PlaceholderPage';

export default function AdminAnalyticsPage() {
  return <PlaceholderPage title="Analytics" />;
}
