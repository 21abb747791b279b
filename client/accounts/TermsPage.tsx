import { PublicPlaceholder } from '../core/PlaceholderPage';

export default function TermsPage() {
  return <PublicPlaceholder title="Terms of Service" />;
}
