import { CircleAlert, CircleCheck, LoaderCircle, Phone, Search } from 'lucide-react';
import type { LookupState } from './registration';
import { Card, inputClass, primaryButtonClass } from '../core/ui';

export const PHONE_LENGTH = 10;

function LookupMark({ lookup, length }: { lookup: LookupState; length: number }) {
  if (lookup.status === 'loading') {
    return <LoaderCircle className="h-5 w-5 animate-spin text-primary" aria-label="Looking up" />;
  }
  if (lookup.status === 'done') {
    return lookup.patient ? (
      <CircleCheck className="h-5 w-5 text-success" aria-label="Patient found" />
    ) : (
      <CircleAlert className="h-5 w-5 text-warm-amber" aria-label="New patient" />
    );
  }
  if (length < PHONE_LENGTH) {
    return (
      <span className="text-xs font-medium tabular-nums text-muted-foreground" data-testid="phone-counter">
        {length}/{PHONE_LENGTH}
      </span>
    );
  }
  return null;
}

/** Staff: digits only, looked up by the page at the tenth digit. */
export function StaffPhoneStep({ phone, lookup, onPhoneChange }: { phone: string; lookup: LookupState; onPhoneChange: (digits: string) => void }) {
  return (
    <Card title="Step 1: Enter Phone Number" icon={<Phone className="h-5 w-5 text-primary" aria-hidden="true" />}>
      <label htmlFor="register-phone" className="sr-only">
        Phone number
      </label>
      <div className="relative">
        <input
          id="register-phone"
          type="tel"
          inputMode="numeric"
          autoComplete="off"
          autoFocus
          placeholder="Enter 10-digit phone number"
          value={phone}
          onChange={(e) => onPhoneChange(e.target.value.replace(/\D/g, '').slice(0, PHONE_LENGTH))}
          className={`${inputClass} h-12 pr-14 text-lg tracking-wide`}
        />
        <div className="pointer-events-none absolute inset-y-0 right-0 flex w-14 items-center justify-center">
          <LookupMark lookup={lookup} length={phone.length} />
        </div>
      </div>
    </Card>
  );
}

/** Assistant: free text up to ten characters, looked up with "Search". */
export function AssistantPhoneStep({
  phone,
  lookup,
  error,
  onPhoneChange,
  onSearch,
}: {
  phone: string;
  lookup: LookupState;
  error: string | null;
  onPhoneChange: (text: string) => void;
  onSearch: () => void;
}) {
  const searching = lookup.status === 'loading';
  return (
    <Card title="Step 1: Enter Phone Number" icon={<Phone className="h-5 w-5 text-primary" aria-hidden="true" />}>
      <form
        className="flex flex-col gap-3 sm:flex-row"
        onSubmit={(e) => {
          e.preventDefault();
          if (!searching && phone.length >= PHONE_LENGTH) onSearch();
        }}
      >
        <label htmlFor="register-phone" className="sr-only">
          Phone number
        </label>
        <div className="relative flex-1">
          <input
            id="register-phone"
            type="tel"
            autoComplete="off"
            maxLength={PHONE_LENGTH}
            placeholder="Enter 10-digit phone number"
            value={phone}
            onChange={(e) => onPhoneChange(e.target.value.slice(0, PHONE_LENGTH))}
            aria-describedby={error ? 'register-phone-error' : undefined}
            className={`${inputClass} h-12 pr-12 text-lg tracking-wide`}
          />
          {lookup.status === 'done' && (
            <div className="pointer-events-none absolute inset-y-0 right-0 flex w-12 items-center justify-center">
              <LookupMark lookup={lookup} length={phone.length} />
            </div>
          )}
        </div>
        <button type="submit" disabled={searching || phone.length < PHONE_LENGTH} className={`${primaryButtonClass} h-12 sm:w-36`}>
          {searching ? <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Search className="h-4 w-4" aria-hidden="true" />}
          Search
        </button>
      </form>
      {error && (
        <p id="register-phone-error" role="alert" className="mt-2 text-sm text-destructive">
          {error}
        </p>
      )}
    </Card>
  );
}
