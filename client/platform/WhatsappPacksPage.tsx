import { PlaceholderPage } from '../core/PlaceholderPage';

export default function WhatsappPacksPage() {
  return <PlaceholderPage title="WA Credit Packs" />;
}
