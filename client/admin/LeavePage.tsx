import { PlaceholderPage } from '../core/PlaceholderPage';

export default function LeavePage() {
  return <PlaceholderPage title="Leave Requests" />;
}
