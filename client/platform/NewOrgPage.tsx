import { PlaceholderPage } from '../core/PlaceholderPage';

export default function NewOrgPage() {
  return <PlaceholderPage title="New Organization" />;
}
