import { PlaceholderPage } from '../core/PlaceholderPage';

export default function OrgsPage() {
  return <PlaceholderPage title="Organizations" />;
}
