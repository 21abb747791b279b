// A prescription's PDF in a window of its own, for reading or printing; where no window may
// open, the file is saved instead.

export const PDF_VIEW_RELEASE_MS = 60_000;
export const PDF_PRINT_RELEASE_MS = 120_000;
export const PRINT_AFTER_LOAD_MS = 500;
const LOAD_CHECK_MS = 100;

export interface PrescriptionPdf {
  consultationId: string;
  pdf: Blob;
}

/** 'missing': the loader found no prescription; 'downloaded': no window could open. */
export type PdfOutcome = 'opened' | 'downloaded' | 'missing';

/** The file name a saved prescription gets. */
export const prescriptionFileName = (consultationId: string) => `prescription-${consultationId}.pdf`;

// Prints once the window shows the document. The window's load event cannot be listened for
// from here: the blank window's document is replaced by the PDF's. WebKit's PDF document stays
// "loading" for good, so a PDF document in place counts as loaded there (its bytes are local).
function printWhenLoaded(win: Window, url: string) {
  const check = () => {
    if (win.closed) return;
    let loaded = false;
    try {
      const { readyState, contentType } = win.document;
      loaded = win.location.href === url && (readyState === 'complete' || contentType === 'application/pdf');
    } catch {
      // Not readable yet while the document changes.
    }
    if (loaded) setTimeout(() => win.print(), PRINT_AFTER_LOAD_MS);
    else setTimeout(check, LOAD_CHECK_MS);
  };
  check();
}

function download(url: string, fileName: string) {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
}

/**
 * Opens a prescription's PDF in a new window, and prints it there when asked. The window opens
 * at once, inside the user's click, so that neither a browser nor the desktop program takes it
 * for an unasked pop-up; `load` then fetches the document. A failing `load` closes the window
 * and throws.
 */
export async function openPrescription(load: () => Promise<PrescriptionPdf | null>, { print = false } = {}): Promise<PdfOutcome> {
  const win = window.open('', '_blank');
  let found: PrescriptionPdf | null;
  try {
    found = await load();
  } catch (err) {
    win?.close();
    throw err;
  }
  if (!found) {
    win?.close();
    return 'missing';
  }
  const url = URL.createObjectURL(new Blob([found.pdf], { type: 'application/pdf' }));
  if (!win) {
    download(url, prescriptionFileName(found.consultationId));
    setTimeout(() => URL.revokeObjectURL(url), PDF_VIEW_RELEASE_MS);
    return 'downloaded';
  }
  win.location.href = url;
  if (print) printWhenLoaded(win, url);
  setTimeout(() => URL.revokeObjectURL(url), print ? PDF_PRINT_RELEASE_MS : PDF_VIEW_RELEASE_MS);
  return 'opened';
}
