import type { toast as Toast } from 'sonner';
import { wantNoticeArea } from './noticeDemand';

type Raise = (message: string, options?: Parameters<typeof Toast>[1]) => void;
type Kind = 'success' | 'error' | 'info' | 'warning';

// The notice library loads with the first notice, so no page carries it into its first render.
// Notices keep their order: each waits for the same load.
let library: Promise<typeof Toast> | null = null;

function raiser(kind?: Kind): Raise {
  return (message, options) => {
    wantNoticeArea();
    library ??= import('./noticeLibrary').then(
      (m) => m.toast,
      (error: unknown) => {
        library = null; // the next notice tries the load again
        throw error;
      },
    );
    // A notice raised while the library cannot load (offline, say) is lost, not an error.
    library.then((toast) => (kind ? toast[kind] : toast)(message, options)).catch(() => undefined);
  };
}

/** Short results for the user: notices.success(...), notices.error(...), notices.info(...), notices.warning(...). */
export const notices = Object.assign(raiser(), {
  success: raiser('success'),
  error: raiser('error'),
  info: raiser('info'),
  warning: raiser('warning'),
});
