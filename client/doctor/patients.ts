// Display rules of the patient directory and history.

export const PATIENTS_PAGE_SIZE = 50;
export const PATIENT_SEARCH_PAUSE_MS = 300;

/** The pager shows under a shown list when there is a page before or after this one. */
export function pagerVisible(shownCount: number, page: number, hasMore: boolean): boolean {
  return shownCount > 0 && (page > 1 || hasMore);
}

const followUpFormat = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short', year: 'numeric', timeZone: 'UTC' });

/** A calendar date "2027-01-05" as "05 Jan 2027"; other text is shown as it is. */
export function followUpLabel(date: string): string {
  const at = /^\d{4}-\d{2}-\d{2}$/.test(date) ? new Date(`${date}T00:00:00Z`) : null;
  return at && !Number.isNaN(at.getTime()) ? followUpFormat.format(at) : date;
}

/** The date of a timestamp in the system locale's form. */
export function localDate(timestamp: string): string {
  const at = new Date(timestamp);
  return Number.isNaN(at.getTime()) ? '' : at.toLocaleDateString();
}

/** The time of a timestamp in the system locale's form. */
export function localTime(timestamp: string): string {
  const at = new Date(timestamp);
  return Number.isNaN(at.getTime()) ? '' : at.toLocaleTimeString();
}
