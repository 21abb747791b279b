import { PublicPlaceholder } from '../core/PlaceholderPage';

export default function SetupAccountPage() {
  return <PublicPlaceholder title="Set up your account" />;
}
