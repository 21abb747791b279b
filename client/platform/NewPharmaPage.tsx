import { PlaceholderPage } from '../core/PlaceholderPage';

export default function NewPharmaPage() {
  return <PlaceholderPage title="New Pharma Partner" />;
}
