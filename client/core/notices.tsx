// Must run before the notice library loads: it injects its style sheet when imported.
import './styleNonce';
import { Toaster, toast } from 'sonner';

/** The notice area: top-right, coloured by kind, each notice with a close button. */
export function NoticeArea() {
  return <Toaster position="top-right" richColors closeButton toastOptions={{ className: 'font-sans' }} />;
}

/** Short results for the user: notices.success(...), notices.error(...), notices.info(...), notices.warning(...). */
export const notices = toast;
