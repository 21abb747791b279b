// Must run before the notice library loads: it injects its style sheet when imported.
import './styleNonce';
import { toast } from 'sonner';
import { wantNoticeArea } from './noticeDemand';

wantNoticeArea();

/** Short results for the user: notices.success(...), notices.error(...), notices.info(...), notices.warning(...). */
export const notices = toast;
