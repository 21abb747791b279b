import { avatarColour, patientInitials } from './format';

const SIZES = {
  sm: 'h-8 w-8 text-xs',
  md: 'h-10 w-10 text-sm',
  lg: 'h-14 w-14 text-lg',
} as const;

interface PatientAvatarProps {
  name: string | null | undefined;
  size?: keyof typeof SIZES;
  className?: string;
}

/** Initials in a coloured circle; decorative, since the name is always shown beside it. */
export function PatientAvatar({ name, size = 'md', className = '' }: PatientAvatarProps) {
  return (
    <span
      aria-hidden="true"
      className={`inline-flex shrink-0 items-center justify-center rounded-full font-semibold ${SIZES[size]} ${avatarColour(name)} ${className}`}
    >
      {patientInitials(name)}
    </span>
  );
}
