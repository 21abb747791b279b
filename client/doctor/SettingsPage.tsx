import { PlaceholderPage } from '../core/PlaceholderPage';

export default function DoctorSettingsPage() {
  return <PlaceholderPage title="Settings" />;
}
