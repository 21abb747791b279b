// The in-page question that stands in for the engine's own confirm box, whose title names the page's
// address ("JavaScript - halvora://localhost/…") and whose look is not the app's.
import { AlertTriangle } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { Dialog, primaryButtonClass, secondaryButtonClass } from './ui';

export type ConfirmOptions = {
  /** The question, exactly as the page asks it; line breaks (empty lines too) are kept. */
  message: string;
  /** A heading above the question; without one the question itself names the dialog. */
  title?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  /** Draws the confirming button red, for a step that removes or overrides something. */
  danger?: boolean;
};

const dangerButtonClass =
  'inline-flex h-10 items-center justify-center gap-2 rounded-lg bg-red-600 px-4 text-sm font-semibold text-white shadow-sm transition hover:bg-red-700 disabled:cursor-not-allowed disabled:opacity-60';

/**
 * A question with two answers. Escape, the backdrop and the cancelling button all answer no.
 * Focus starts on the cancelling button, so a stray Enter never confirms a removal.
 */
export function ConfirmDialog({ message, title, confirmLabel = 'OK', cancelLabel = 'Cancel', danger = false, onConfirm, onCancel }: ConfirmOptions & { onConfirm: () => void; onCancel: () => void }) {
  const titleId = useId();
  const messageId = useId();
  return (
    <Dialog titleId={title ? titleId : messageId} describedBy={title ? messageId : undefined} onClose={onCancel} role="alertdialog" closeButton={false}>
      {title && (
        <h2 id={titleId} className={`flex items-center gap-2 font-heading text-lg font-semibold ${danger ? 'text-red-700' : 'text-foreground'}`}>
          {danger && <AlertTriangle className="h-5 w-5 shrink-0" aria-hidden="true" />}
          {title}
        </h2>
      )}
      <p id={messageId} className="whitespace-pre-line break-words text-sm text-foreground">
        {message}
      </p>
      <div className="flex justify-end gap-2">
        <button type="button" className={secondaryButtonClass} onClick={onCancel} data-autofocus>
          {cancelLabel}
        </button>
        <button type="button" className={danger ? dangerButtonClass : `${primaryButtonClass} h-10`} onClick={onConfirm}>
          {confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}

type Pending = ConfirmOptions & { answer: (yes: boolean) => void; seq: number };

/**
 * `confirm` asks and resolves to the answer; render `confirmDialog` once anywhere in the page.
 *
 *   const { confirm, confirmDialog } = useConfirm();
 *   if (!(await confirm({ message: 'Delete this template?', confirmLabel: 'Delete', danger: true }))) return;
 *
 * Asking again while a question is open answers the earlier one no; leaving the page does too.
 */
export function useConfirm(): { confirm: (question: ConfirmOptions | string) => Promise<boolean>; confirmDialog: ReactNode } {
  const [pending, setPending] = useState<Pending | null>(null);
  const current = useRef<Pending | null>(null);
  const asked = useRef(0);

  const settle = useCallback((yes: boolean) => {
    const open = current.current;
    current.current = null;
    setPending(null);
    open?.answer(yes);
  }, []);

  const confirm = useCallback((question: ConfirmOptions | string) => {
    current.current?.answer(false);
    const options = typeof question === 'string' ? { message: question } : question;
    return new Promise<boolean>((resolve) => {
      asked.current += 1;
      const next = { ...options, answer: resolve, seq: asked.current };
      current.current = next;
      setPending(next);
    });
  }, []);

  useEffect(
    () => () => {
      current.current?.answer(false);
      current.current = null;
    },
    [],
  );

  const confirmDialog = pending ? (
    <ConfirmDialog
      // A new question is a new dialog: focus and the engine's modal state start afresh.
      key={pending.seq}
      message={pending.message}
      title={pending.title}
      confirmLabel={pending.confirmLabel}
      cancelLabel={pending.cancelLabel}
      danger={pending.danger}
      onConfirm={() => settle(true)}
      onCancel={() => settle(false)}
    />
  ) : null;

  return { confirm, confirmDialog };
}
