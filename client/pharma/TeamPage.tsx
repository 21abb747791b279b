import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PharmaTeamPage() {
  return <PlaceholderPage title="Team" />;
}
