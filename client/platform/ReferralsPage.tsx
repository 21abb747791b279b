import { PlaceholderPage } from '../core/PlaceholderPage';

export default function ReferralsPage() {
  return <PlaceholderPage title="My Referrals" />;
}
