import { PlaceholderPage } from '../core/PlaceholderPage';

export default function PerformancePage() {
  return <PlaceholderPage title="Performance" />;
}
