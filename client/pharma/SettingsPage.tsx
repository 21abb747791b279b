import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PharmaSettingsPage() {
  return <PlaceholderPage title="Settings" />;
}
