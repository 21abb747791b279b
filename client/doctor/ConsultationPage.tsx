import { PlaceholderPage } from '../core/PlaceholderPage';

export default function ConsultationPage() {
  return <PlaceholderPage title="Consultation" />;
}
