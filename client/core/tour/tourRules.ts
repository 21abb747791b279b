// The guided tour's rules apart from the screen: the greeting's first name, the steps of each
// tour and where the explanation card sits beside the spotlight.

export type Placement = 'top' | 'bottom' | 'left' | 'right' | 'auto';

export interface TourStep {
  target: string;
  title: string;
  description: string;
  placement: Placement;
  page: string;
}

export const TOURS: Record<string, TourStep[]> = {
  'doctor:full': [
    {
      target: 'call-next-btn',
      title: 'Call Next Patient',
      description: 'Click here to call the next patient from your queue. Their name will be announced aloud in the waiting room.',
      placement: 'bottom',
      page: '/doctor/dashboard',
    },
    {
      target: 'walk-in-btn',
      title: 'Walk-in Patient',
      description: 'No queue? Register a walk-in patient directly and start their consultation right away.',
      placement: 'bottom',
      page: '/doctor/dashboard',
    },
    {
      target: 'patient-search',
      title: 'Search Patients',
      description: 'Quickly find any patient by name or phone number to view their history or start a consultation.',
      placement: 'bottom',
      page: '/doctor/dashboard',
    },
    {
      target: 'queue-stats',
      title: 'Live Queue Stats',
      description: 'See waiting, in-progress, and completed patients at a glance. This updates in real-time as patients check in.',
      placement: 'top',
      page: '/doctor/dashboard',
    },
    {
      target: 'kiosk-section',
      title: 'Patient Self-Registration (Kiosk)',
      description:
        'Open this QR link on a tablet in your waiting room. Patients scan it, enter their details, and appear in your queue — no receptionist needed.',
      placement: 'top',
      page: '/doctor/settings',
    },
    {
      target: 'voice-settings',
      title: 'Voice Announcements',
      description: 'Configure the language and voice used to announce patient names in your waiting room.',
      placement: 'top',
      page: '/doctor/settings',
    },
    {
      target: 'prescription-lang',
      title: 'Prescription Language',
      description: 'Choose which language your AI-generated prescriptions will be written in.',
      placement: 'top',
      page: '/doctor/settings',
    },
    {
      target: 'patient-search-input',
      title: 'Patient Records',
      description: 'Search through all your patients. View their complete history, past prescriptions, and start new consultations.',
      placement: 'bottom',
      page: '/doctor/patients',
    },
    {
      target: 'patient-actions',
      title: 'Patient Actions',
      description: 'Click any patient card to see their full history, or start a new AI-powered consultation.',
      placement: 'left',
      page: '/doctor/patients',
    },
  ],
};

/** The name a greeting uses: the word after a leading "Dr"/"Dr." (any case), else the first word, else "Doctor". */
export function firstName(name: string | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length > 0 && /^dr\.?$/i.test(words[0])) return words[1] ?? 'Doctor';
  return words[0] ?? 'Doctor';
}

export const CARD_GAP = 16;
export const CARD_HEIGHT = 180;
const EDGE = 12;
const NARROW = 640;

export interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

export const cardWidth = (windowWidth: number) => (windowWidth < NARROW ? Math.min(340, windowWidth - 24) : 340);

/**
 * Where the explanation card goes beside the spotlight `box` (already grown by its margin),
 * always inside the window.
 */
export function cardPosition(box: Box, placement: Placement, view: { width: number; height: number }) {
  const width = cardWidth(view.width);
  const narrow = view.width < NARROW;
  const bottom = box.top + box.height;
  const below = bottom + CARD_GAP;
  const above = box.top - CARD_GAP - CARD_HEIGHT;
  const centred = narrow ? (view.width - width) / 2 : Math.min(Math.max(box.left + box.width / 2 - width / 2, EDGE), view.width - width - EDGE);
  let top: number;
  let left = centred;
  if (placement === 'auto' || narrow) {
    top = view.height - bottom > 200 ? below : above;
  } else if (placement === 'bottom') {
    top = below;
  } else if (placement === 'top') {
    top = above;
  } else if (placement === 'left') {
    left = box.left - CARD_GAP - width;
    top = box.top + box.height / 2 - CARD_HEIGHT / 2;
    if (left < EDGE) [top, left] = [below, box.left];
  } else {
    left = box.left + box.width + CARD_GAP;
    top = box.top + box.height / 2 - CARD_HEIGHT / 2;
    if (left + width > view.width - EDGE) [top, left] = [below, box.left];
  }
  top = Math.min(Math.max(top, 8), view.height - 220);
  left = Math.min(Math.max(left, 8), view.width - width - 8);
  return { top, left, width };
}
