import { PublicPlaceholder } from '../core/PlaceholderPage';

export default function RegisterPage() {
  return <PublicPlaceholder title="Register your clinic" />;
}
