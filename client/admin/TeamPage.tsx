import { PlaceholderPage } from '../core/PlaceholderPage';

export default function TeamPage() {
  return <PlaceholderPage title="Team" />;
}
