import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PlatformTeamPage() {
  return <PlaceholderPage title="Team" />;
}
