import { PlaceholderPage } from '../core/PlaceholderPage';

export default function HistoryPage() {
  return <PlaceholderPage title="Patient History" />;
}
