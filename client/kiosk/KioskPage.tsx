import { PublicPlaceholder } from '../core/PlaceholderPage';

export default function KioskPage() {
  return <PublicPlaceholder title="Self Check-in" />;
}
