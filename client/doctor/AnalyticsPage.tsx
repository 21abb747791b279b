import { PlaceholderPage } from '../core/PlaceholderPage';

export default function DoctorAnalyticsPage() {
  return <PlaceholderPage title="Analytics" />;
}
