import { PlaceholderPage } from '../core/PlaceholderPage';

export default function DoctorDashboardPage() {
  return <PlaceholderPage title="Dashboard" />;
}
