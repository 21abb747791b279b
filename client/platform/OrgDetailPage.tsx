import { PlaceholderPage } from '../core/PlaceholderPage';

export default function OrgDetailPage() {
  return <PlaceholderPage title="Organization" />;
}
