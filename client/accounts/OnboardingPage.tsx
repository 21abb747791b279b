import { PublicPlaceholder } from '../core/PlaceholderPage';

export default function OnboardingPage() {
  return <PublicPlaceholder title="Set up your clinic" />;
}
