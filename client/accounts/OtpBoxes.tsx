import { forwardRef, useImperativeHandle, useRef, type ClipboardEvent, type KeyboardEvent } from 'react';

export interface OtpBoxesHandle {
  focus(index?: number): void;
}

interface Props {
  digits: string[];
  onChange: (digits: string[]) => void;
  /**
   * 'all-or-nothing': a paste fills the boxes only when it holds exactly six digits.
   * 'from-start': a paste fills as many boxes as it has digits, from the first.
   */
  pasteMode: 'all-or-nothing' | 'from-start';
  disabled?: boolean;
  invalid?: boolean;
}

/** Six one-digit boxes for a one-time code. */
export const OtpBoxes = forwardRef<OtpBoxesHandle, Props>(function OtpBoxes(
  { digits, onChange, pasteMode, disabled, invalid },
  ref,
) {
  const boxes = useRef<Array<HTMLInputElement | null>>([]);
  const focusBox = (i: number) => boxes.current[Math.max(0, Math.min(5, i))]?.focus();
  useImperativeHandle(ref, () => ({ focus: (i = 0) => focusBox(i) }), []);

  const type = (i: number, value: string) => {
    const digit = value.replace(/\D/g, '').slice(-1);
    if (!digit) {
      if (value === '') {
        const next = [...digits];
        next[i] = '';
        onChange(next);
      }
      return;
    }
    const next = [...digits];
    next[i] = digit;
    onChange(next);
    if (i < 5) focusBox(i + 1);
  };

  const keyDown = (i: number, e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Backspace' && !digits[i] && i > 0) {
      e.preventDefault();
      focusBox(i - 1);
    } else if (e.key === 'ArrowLeft' && i > 0) {
      e.preventDefault();
      focusBox(i - 1);
    } else if (e.key === 'ArrowRight' && i < 5) {
      e.preventDefault();
      focusBox(i + 1);
    }
  };

  const paste = (e: ClipboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    const pasted = e.clipboardData.getData('text').replace(/\D/g, '');
    if (pasteMode === 'all-or-nothing') {
      if (pasted.length !== 6) return;
      onChange(pasted.split(''));
      focusBox(5);
      return;
    }
    const taken = pasted.slice(0, 6);
    if (!taken) return;
    const next = [...digits];
    taken.split('').forEach((d, k) => (next[k] = d));
    onChange(next);
    focusBox(Math.min(taken.length, 5));
  };

  return (
    <div className="flex justify-center gap-2 sm:gap-2.5" role="group" aria-label="Verification code">
      {digits.map((d, i) => (
        <input
          key={i}
          ref={(el) => {
            boxes.current[i] = el;
          }}
          value={d}
          onChange={(e) => type(i, e.target.value)}
          onKeyDown={(e) => keyDown(i, e)}
          onPaste={paste}
          onFocus={(e) => e.target.select()}
          disabled={disabled}
          inputMode="numeric"
          autoComplete={i === 0 ? 'one-time-code' : 'off'}
          aria-label={`Digit ${i + 1}`}
          aria-invalid={invalid || undefined}
          className={`h-12 w-11 rounded-xl border-2 bg-white text-center font-heading text-xl font-bold text-foreground shadow-sm outline-none transition focus:border-primary focus:ring-4 focus:ring-primary/15 disabled:opacity-60 sm:h-14 sm:w-12 ${
            d ? 'border-primary/50' : 'border-input'
          } ${invalid ? 'border-destructive/60' : ''}`}
        />
      ))}
    </div>
  );
});
