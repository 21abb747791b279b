// Must run before the notice library loads: it injects its style sheet when imported.
import './styleNonce';
import { Toaster } from 'sonner';

/** The notice area: top-right, coloured by kind, each notice with a close button. */
export default function NoticeArea() {
  return <Toaster position="top-right" richColors closeButton toastOptions={{ className: 'font-sans' }} />;
}
