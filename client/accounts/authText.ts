/** "priya@clinic.in" → "pr***@clinic.in"; anything else is shown as it is. */
export function maskEmail(email: string): string {
  const m = /^([^@]{2})[^@]*(@.+)$/.exec(email);
  return m ? `${m[1]}***${m[2]}` : email;
}

/**
 * The identifier looks like a phone number (blanks, "+" and "-" aside, at most
 * 13 characters, all digits): the on-screen keyboard should be the numeric one.
 */
export function looksLikePhone(identifier: string): boolean {
  const bare = identifier.replace(/[\s+-]/g, '');
  return identifier.length > 0 && bare.length > 0 && bare.length <= 13 && /^\d+$/.test(bare);
}

export interface Strength {
  label: string;
  /** A colour class for the label and the filled bars. */
  tone: 'red' | 'orange' | 'yellow' | 'blue' | 'green' | 'emerald';
}

/** Five bars for the recovery page: one point per rule met. */
export function recoveryStrength(password: string): (Strength & { score: number }) | null {
  if (!password) return null;
  let score = 0;
  if (password.length >= 6) score++;
  if (password.length >= 8) score++;
  if (/[a-z]/.test(password) && /[A-Z]/.test(password)) score++;
  if (/\d/.test(password)) score++;
  if (/[^A-Za-z0-9]/.test(password)) score++;
  if (score <= 2) return { score, label: 'Weak', tone: 'red' };
  if (score === 3) return { score, label: 'Fair', tone: 'yellow' };
  if (score === 4) return { score, label: 'Good', tone: 'blue' };
  return { score, label: 'Strong', tone: 'green' };
}

/** The rules the set-up page ticks off under its five bars, in order. */
export const SETUP_RULES: ReadonlyArray<{ label: string; met: (password: string) => boolean }> = [
  { label: '8+ characters', met: (p) => p.length >= 8 },
  { label: 'Uppercase letter', met: (p) => /[A-Z]/.test(p) },
  { label: 'Lowercase letter', met: (p) => /[a-z]/.test(p) },
  { label: 'Digit', met: (p) => /\d/.test(p) },
  { label: 'Special character', met: (p) => /[^A-Za-z0-9]/.test(p) },
];

const SETUP_LEVELS: Strength[] = [
  { label: 'Weak', tone: 'red' },
  { label: 'Fair', tone: 'orange' },
  { label: 'Good', tone: 'yellow' },
  { label: 'Strong', tone: 'green' },
  { label: 'Excellent', tone: 'emerald' },
];

/** Five bars for the account set-up page: 8+ and 12+ characters, both cases, a digit, a symbol. */
export function setupStrength(password: string): (Strength & { score: number }) | null {
  if (!password) return null;
  const score = [
    password.length >= 8,
    password.length >= 12,
    /[a-z]/.test(password) && /[A-Z]/.test(password),
    /\d/.test(password),
    /[^A-Za-z0-9]/.test(password),
  ].filter(Boolean).length;
  return { score, ...SETUP_LEVELS[Math.max(score, 1) - 1] };
}

/** The one-line strength of the password change page. */
export function changeStrength(password: string): Strength | null {
  if (!password) return null;
  if (password.length < 8) return { label: 'Too short', tone: 'red' };
  let points = 1;
  if (/[A-Z]/.test(password)) points++;
  if (/\d/.test(password)) points++;
  if (/[^A-Za-z0-9]/.test(password)) points++;
  if (points === 1) return { label: 'Weak', tone: 'orange' };
  if (points === 2) return { label: 'Fair', tone: 'yellow' };
  return { label: 'Strong', tone: 'green' };
}

export const toneText: Record<Strength['tone'], string> = {
  red: 'text-red-600',
  orange: 'text-orange-600',
  yellow: 'text-yellow-600',
  blue: 'text-blue-600',
  green: 'text-green-600',
  emerald: 'text-emerald-600',
};

export const toneBar: Record<Strength['tone'], string> = {
  red: 'bg-red-500',
  orange: 'bg-orange-500',
  yellow: 'bg-yellow-400',
  blue: 'bg-blue-500',
  green: 'bg-green-500',
  emerald: 'bg-emerald-500',
};

/** "m:ss" for a countdown. */
export function formatCountdown(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export const EMPTY_CODE = ['', '', '', '', '', ''] as const;
export const emptyCode = (): string[] => [...EMPTY_CODE];
