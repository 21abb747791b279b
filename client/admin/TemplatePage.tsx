import { PlaceholderPage } from '../core/PlaceholderPage';

export default function TemplatePage() {
  return <PlaceholderPage title="Prescription Template" />;
}
