import { PlaceholderPage } from '../core/PlaceholderPage';

export default function AttendancePage() {
  return <PlaceholderPage title="Attendance" />;
}
