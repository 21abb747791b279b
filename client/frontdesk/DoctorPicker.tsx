import { Stethoscope } from 'lucide-react';
import { formatDoctor } from '../records';
import type { QueueDoctor } from './registrationApi';
import { Card } from '../core/ui';

function doctorInitial(name: string): string {
  // The letter of the name itself, not of its "Dr." title.
  const shown = formatDoctor(name).replace(/^Dr\. /, '');
  return (Array.from(shown)[0] ?? '').toUpperCase();
}

/** One tile per doctor; shown only when the clinic has more than one. */
export function DoctorPicker({ doctors, selectedId, onSelect }: { doctors: QueueDoctor[]; selectedId: string; onSelect: (id: string) => void }) {
  return (
    <Card title="Select Doctor" icon={<Stethoscope className="h-5 w-5 text-primary" aria-hidden="true" />}>
      <div role="group" aria-label="Select Doctor" className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3">
        {doctors.map((doctor) => {
          const selected = doctor.id === selectedId;
          return (
            <button
              key={doctor.id}
              type="button"
              aria-pressed={selected}
              onClick={() => onSelect(doctor.id)}
              className={`flex items-center gap-3 rounded-lg border-2 p-3 text-left transition ${
                selected ? 'border-primary bg-medical-blue-light' : 'border-border bg-white hover:border-primary/40'
              }`}
            >
              <span
                aria-hidden="true"
                className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-full font-semibold ${
                  selected ? 'bg-primary text-primary-foreground' : 'bg-secondary text-secondary-foreground'
                }`}
              >
                {doctorInitial(doctor.name)}
              </span>
              <span className="min-w-0 truncate font-medium text-foreground">{formatDoctor(doctor.name)}</span>
            </button>
          );
        })}
      </div>
      {!selectedId && <p className="mt-3 text-sm font-medium text-amber-700">Please select a doctor before registering</p>}
    </Card>
  );
}
