import { PlaceholderPage } from '../core/PlaceholderPage';

export default function FormularyPage() {
  return <PlaceholderPage title="My Formulary" />;
}
