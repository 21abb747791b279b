// Must run before the notice library loads: it injects its style sheet when imported.
import './styleNonce';

export { toast } from 'sonner';
