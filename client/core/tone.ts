// Short alert tones. Browsers start an AudioContext suspended until the user has interacted with
// the page, so one context is kept for the whole window and resumed on the first click, touch or
// key press; a tone asked for earlier still tries, and a platform without audio stays silent.

type AudioContextClass = typeof AudioContext;

let context: AudioContext | undefined;
let unlockInstalled = false;

function contextClass(): AudioContextClass | undefined {
  const w = globalThis as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return w.AudioContext ?? w.webkitAudioContext;
}

function sharedContext(): AudioContext | undefined {
  if (context) return context;
  const Ctx = contextClass();
  if (!Ctx) return undefined;
  context = new Ctx();
  return context;
}

function resume(ctx: AudioContext): void {
  if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
}

/** Creates and resumes the shared context on the first gesture, so later tones are heard. */
export function unlockTonesOnFirstGesture(target: EventTarget = window): void {
  if (unlockInstalled) return;
  unlockInstalled = true;
  const events = ['pointerdown', 'keydown', 'touchstart'] as const;
  const unlock = () => {
    for (const e of events) target.removeEventListener(e, unlock, true);
    try {
      const ctx = sharedContext();
      if (ctx) resume(ctx);
    } catch {
      // No audio on this platform.
    }
  };
  for (const e of events) target.addEventListener(e, unlock, true);
}

/**
 * A sine tone whose gain falls exponentially from `startGain` to `endGain` over `seconds`,
 * starting `delaySeconds` from now (so two tones can overlap as one chime).
 */
export function playTone(frequency: number, seconds: number, startGain = 0.2, endGain = 0.01, delaySeconds = 0): void {
  try {
    const ctx = sharedContext();
    if (!ctx) return;
    resume(ctx);
    const oscillator = ctx.createOscillator();
    const gain = ctx.createGain();
    oscillator.type = 'sine';
    oscillator.frequency.value = frequency;
    const t = ctx.currentTime + delaySeconds;
    gain.gain.setValueAtTime(startGain, t);
    gain.gain.exponentialRampToValueAtTime(endGain, t + seconds);
    oscillator.connect(gain);
    gain.connect(ctx.destination);
    oscillator.start(t);
    oscillator.stop(t + seconds);
  } catch {
    // A tone that cannot play is not worth an error.
  }
}

/** For tests: forget the shared context and the gesture listener. */
export function resetTones(): void {
  context = undefined;
  unlockInstalled = false;
}
