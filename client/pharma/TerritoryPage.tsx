import { PlaceholderPage } from '../core/PlaceholderPage';

export default function TerritoryPage() {
  return <PlaceholderPage title="My Territory" />;
}
