import { PlaceholderPage } from '../core/PlaceholderPage';

export default function WhatsappCreditsPage() {
  return <PlaceholderPage title="WhatsApp Credits" />;
}
