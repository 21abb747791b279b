import { useEffect, useId, useState } from 'react';
import { LoaderCircle } from 'lucide-react';
import { districtsOf, fetchStates, talukasOf, type PlaceChoice, type StateList } from './locations';
import { inputClass as defaultInputClass } from './ui';

interface Props {
  value: PlaceChoice;
  onChange: (next: PlaceChoice) => void;
  /** Show the taluka (optional) under the district. */
  showTaluka?: boolean;
  /** State and district marked and required. */
  required?: boolean;
  inputClass?: string;
}

function Spinner({ label }: { label: string }) {
  return <LoaderCircle className="h-3.5 w-3.5 animate-spin text-muted-foreground" aria-label={label} />;
}

function Label({ htmlFor, text, required, busy }: { htmlFor: string; text: string; required?: boolean; busy?: boolean }) {
  return (
    <div className="flex items-center gap-2">
      <label htmlFor={htmlFor} className="text-sm font-medium text-foreground">
        {text}
      </label>
      {/* The field itself says it is required; the mark is for the eye. */}
      {required && (
        <span className="-ml-1.5 text-sm font-medium text-destructive" aria-hidden="true">
          *
        </span>
      )}
      {busy && <Spinner label={`Loading ${text.toLowerCase()} list`} />}
    </div>
  );
}

/**
 * State, district and taluka. Lists where the service knows the state in detail, free text
 * elsewhere (and wherever a list fails to load).
 */
export function LocationPicker({ value, onChange, showTaluka = true, required = false, inputClass = defaultInputClass }: Props) {
  const id = useId();
  const [states, setStates] = useState<StateList>({ states: [], statesWithData: [] });
  const [loadingStates, setLoadingStates] = useState(true);
  // Lists this picker has received, by "d:" and the state or "t:" and state::district. The
  // page-load caches behind them make a second choice of the same state cost no call.
  const [lists, setLists] = useState<Record<string, string[]>>({});

  useEffect(() => {
    let live = true;
    fetchStates()
      .then((list) => live && setStates(list))
      .catch(() => undefined)
      .finally(() => live && setLoadingStates(false));
    return () => {
      live = false;
    };
  }, []);

  const { state, district } = value;
  const hasData = states.statesWithData.includes(state);
  const districtKey = `d:${state}`;
  const districts = lists[districtKey] ?? [];
  const loadingDistricts = hasData && !(districtKey in lists);

  useEffect(() => {
    if (!hasData) return;
    let live = true;
    void districtsOf(state).then((list) => live && setLists((l) => ({ ...l, [`d:${state}`]: list })));
    return () => {
      live = false;
    };
  }, [state, hasData]);

  const districtListed = hasData && districts.includes(district);
  const talukaKey = `t:${state}::${district}`;
  const talukas = districtListed ? (lists[talukaKey] ?? []) : [];
  const loadingTalukas = showTaluka && districtListed && !(talukaKey in lists);

  useEffect(() => {
    if (!showTaluka || !districtListed) return;
    let live = true;
    void talukasOf(state, district).then((list) => live && setLists((l) => ({ ...l, [`t:${state}::${district}`]: list })));
    return () => {
      live = false;
    };
  }, [showTaluka, state, district, districtListed]);

  const districtAsList = hasData && districts.length > 0;
  const talukaAsList = districtAsList && talukas.length > 0;

  return (
    <div className="grid gap-4 sm:grid-cols-2">
      <div className="space-y-1.5">
        <Label htmlFor={`${id}-state`} text="State" required={required} busy={loadingStates} />
        <select
          id={`${id}-state`}
          className={inputClass}
          value={value.state}
          required={required}
          onChange={(e) => onChange({ state: e.target.value, district: '', taluka: '' })}
        >
          <option value="">Select state</option>
          {states.states.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
      </div>
      <div className="space-y-1.5">
        <Label htmlFor={`${id}-district`} text="District" required={required} busy={loadingDistricts} />
        {districtAsList ? (
          <select
            id={`${id}-district`}
            className={inputClass}
            value={value.district}
            required={required}
            onChange={(e) => onChange({ ...value, district: e.target.value, taluka: '' })}
          >
            <option value="">Select district</option>
            {districts.map((d) => (
              <option key={d} value={d}>
                {d}
              </option>
            ))}
          </select>
        ) : (
          <input
            id={`${id}-district`}
            className={inputClass}
            value={value.district}
            required={required}
            disabled={!value.state}
            placeholder={value.state ? 'Enter district name' : 'Select state first'}
            maxLength={100}
            onChange={(e) => onChange({ ...value, district: e.target.value, taluka: '' })}
          />
        )}
      </div>
      {showTaluka && (
        <div className="space-y-1.5 sm:col-span-2">
          <Label htmlFor={`${id}-taluka`} text="Taluka" busy={loadingTalukas} />
          {talukaAsList ? (
            <select id={`${id}-taluka`} className={inputClass} value={value.taluka} onChange={(e) => onChange({ ...value, taluka: e.target.value })}>
              <option value="">Select taluka (optional)</option>
              {talukas.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          ) : (
            <input
              id={`${id}-taluka`}
              className={inputClass}
              value={value.taluka}
              disabled={!value.district}
              placeholder={value.district ? 'Enter taluka (optional)' : 'Select district first'}
              maxLength={100}
              onChange={(e) => onChange({ ...value, taluka: e.target.value })}
            />
          )}
        </div>
      )}
    </div>
  );
}
