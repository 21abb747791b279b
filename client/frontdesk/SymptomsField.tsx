import { LoaderCircle, Mic, Square } from 'lucide-react';
import type { useVoiceInput } from './useVoiceInput';
import { inputClass, secondaryButtonClass } from '../core/ui';

type Voice = ReturnType<typeof useVoiceInput>;

const VOICE_LABEL = { idle: ' Speak', recording: ' Stop', processing: ' Processing...' } as const;

/** "Symptoms (Today's Visit)", with dictation when `voice` is given. */
export function SymptomsField({
  value,
  onChange,
  placeholder,
  voice,
}: {
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  voice?: Voice;
}) {
  return (
    <div className="space-y-1.5">
      <div className="flex items-center justify-between gap-3">
        <label htmlFor="register-symptoms" className="text-sm font-medium text-foreground">
          Symptoms (Today&apos;s Visit)
        </label>
        {voice && (
          <button
            type="button"
            onClick={voice.toggle}
            disabled={voice.state === 'processing'}
            aria-pressed={voice.state === 'recording'}
            className={`${secondaryButtonClass} h-9 ${voice.state === 'recording' ? 'border-destructive/40 bg-red-50 text-destructive hover:bg-red-100' : ''}`}
          >
            {voice.state === 'recording' ? (
              <Square className="h-3.5 w-3.5 fill-current" aria-hidden="true" />
            ) : voice.state === 'processing' ? (
              <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" />
            ) : (
              <Mic className="h-4 w-4" aria-hidden="true" />
            )}
            {VOICE_LABEL[voice.state]}
          </button>
        )}
      </div>
      <textarea
        id="register-symptoms"
        required
        rows={3}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className={`${inputClass} h-auto min-h-24 py-2.5`}
      />
      {voice?.hint && (
        <p role="status" className="flex items-center gap-2 text-sm text-primary">
          {voice.state === 'recording' && <span className="h-2 w-2 animate-pulse rounded-full bg-destructive" aria-hidden="true" />}
          {voice.hint}
        </p>
      )}
      {voice?.problem && (
        <p role="alert" className="text-sm text-destructive">
          {voice.problem}
        </p>
      )}
    </div>
  );
}
