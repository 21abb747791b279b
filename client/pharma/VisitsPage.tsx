import { PlaceholderPage } from '../core/PlaceholderPage';

export default function VisitsPage() {
  return <PlaceholderPage title="Visit Log" />;
}
