import type { KioskDoctor } from './kioskTypes';

/** A doctor's photo, else the initial of their name without the title. */
export function DoctorFace({ doctor, size }: { doctor: Pick<KioskDoctor, 'name' | 'profilePhotoUrl'>; size: 'sm' | 'lg' }) {
  const box = size === 'lg' ? 'h-14 w-14 text-xl' : 'h-10 w-10 text-base';
  if (doctor.profilePhotoUrl) return <img src={doctor.profilePhotoUrl} alt="" className={`${box} shrink-0 rounded-full object-cover`} />;
  const initial = doctor.name.replace(/^dr\.?\s*/i, '').trim().charAt(0).toUpperCase() || '?';
  return (
    <span aria-hidden="true" className={`${box} flex shrink-0 items-center justify-center rounded-full bg-primary/10 font-heading font-bold text-primary`}>
      {initial}
    </span>
  );
}
