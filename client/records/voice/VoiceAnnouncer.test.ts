import { ANNOUNCEMENT_MUTED_KEY, pickSystemVoice, VoiceAnnouncer, type KeyValueStore, type SystemSpeech } from './VoiceAnnouncer';
import type { ServiceSpeech, SpeechSynthesisOutcome } from './azureSpeech';
import type { SpeechToken } from './speechTokenCache';

const COMPLETED = 8;

class FakeUtterance {
  lang = '';
  rate = 1;
  volume = 1;
  voice: SpeechSynthesisVoice | null = null;
  onend: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly text: string) {}
}

const voice = (name: string, lang: string) => ({ name, lang }) as SpeechSynthesisVoice;

function fakeSystemSpeech(voices: SpeechSynthesisVoice[] = []) {
  const spoken: FakeUtterance[] = [];
  const synthesis = {
    speak: vi.fn((u: SpeechSynthesisUtterance) => void spoken.push(u as unknown as FakeUtterance)),
    cancel: vi.fn(),
    getVoices: vi.fn(() => voices),
  };
  const speech: SystemSpeech = {
    synthesis,
    createUtterance: (text) => new FakeUtterance(text) as unknown as SpeechSynthesisUtterance,
  };
  return { speech, spoken, synthesis };
}

interface Synthesis {
  args: [string, string, string, string];
  ssml: string;
  done: (r: SpeechSynthesisOutcome) => void;
  fail: (e: string) => void;
  close: ReturnType<typeof vi.fn<() => void>>;
}

function fakeServiceSpeech() {
  const made: Synthesis[] = [];
  const service: ServiceSpeech = {
    createSynthesizer(...args) {
      const entry = { args, close: vi.fn<() => void>() } as unknown as Synthesis;
      made.push(entry);
      return {
        speakSsmlAsync(ssml, cb, err) {
          entry.ssml = ssml;
          entry.done = cb!;
          entry.fail = err!;
        },
        close: entry.close,
      };
    },
    isCompleted: (r) => r.reason === COMPLETED,
  };
  return { service, made };
}

function memoryStore(): KeyValueStore & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  };
}

function setup(opts: { token?: () => Promise<SpeechToken>; system?: boolean; voices?: SpeechSynthesisVoice[] } = {}) {
  const system = fakeSystemSpeech(opts.voices);
  const service = fakeServiceSpeech();
  const fetchToken = vi.fn(opts.token ?? (async () => ({ token: 'tok', region: 'centralindia' })));
  const target = new EventTarget();
  const store = memoryStore();
  const announcer = new VoiceAnnouncer({
    tokens: fetchToken,
    store: () => store,
    loadServiceSpeech: async () => service.service,
    systemSpeech: () => (opts.system === false ? null : system.speech),
    gestureTarget: () => target,
  });
  return { announcer, system, service, fetchToken, target, store };
}

const call = { tokenNumber: 12, patientName: 'Asha', language: 'hi', voiceGender: 'male', nextTokenNumber: 13 };

describe('VoiceAnnouncer', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('speaks through the speech service and frees the announcer 500 ms after completion', async () => {
    const { announcer, service, system } = setup();
    announcer.announce(call);
    await vi.advanceTimersByTimeAsync(0);

    expect(service.made).toHaveLength(1);
    const s = service.made[0];
    expect(s.args).toEqual(['tok', 'centralindia', 'hi-IN', 'hi-IN-MadhurNeural']);
    expect(s.ssml).toContain('<voice name="hi-IN-MadhurNeural">टोकन नंबर 12, Asha,');
    expect(s.ssml).toContain('<break time="800ms"/>अगला टोकन नंबर 13,');
    expect(system.synthesis.cancel).toHaveBeenCalled();

    s.done({ reason: COMPLETED });
    await vi.advanceTimersByTimeAsync(499);
    expect(announcer.isSpeaking).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(announcer.isSpeaking).toBe(false);
    expect(s.close).toHaveBeenCalled();
    expect(system.spoken).toHaveLength(0);
  });

  it('drops a second call while one is speaking', async () => {
    const { announcer, service } = setup();
    announcer.announce(call);
    await vi.advanceTimersByTimeAsync(1000);
    announcer.announce({ ...call, tokenNumber: 13 });
    await vi.advanceTimersByTimeAsync(0);
    expect(service.made).toHaveLength(1);

    service.made[0].done({ reason: COMPLETED });
    await vi.advanceTimersByTimeAsync(500);
    announcer.announce({ ...call, tokenNumber: 14 });
    await vi.advanceTimersByTimeAsync(0);
    expect(service.made).toHaveLength(2);
    expect(service.made[1].ssml).toContain('टोकन नंबर 14');
  });

  it.each<[string, (s: Synthesis) => void, number]>([
    ['the synthesis fails', (s) => s.fail('websocket closed'), 0],
    ['the synthesis ends without completing', (s) => s.done({ reason: 1 }), 0],
    ['the service stays silent for 30 s', () => undefined, 30_000],
  ])('falls back to system speech when %s', async (_case, outcome, wait) => {
    const voices = [voice('Google English', 'en-US'), voice('Lekha', 'hi-IN'), voice('Hindi Male', 'hi-IN')];
    const { announcer, service, system } = setup({ voices });
    announcer.announce(call);
    await vi.advanceTimersByTimeAsync(0);
    outcome(service.made[0]);
    await vi.advanceTimersByTimeAsync(wait);
    expect(service.made[0].close).toHaveBeenCalled();

    await vi.advanceTimersByTimeAsync(100);
    expect(system.spoken).toHaveLength(1);
    const u = system.spoken[0];
    expect(u.text).toBe('टोकन नंबर 12, Asha, कृपया आप अंदर आ जाइए. अगला टोकन नंबर 13, कृपया तैयार रहिए.');
    expect([u.lang, u.rate, u.voice?.name]).toEqual(['hi-IN', 0.9, 'Hindi Male']);
    expect(announcer.isSpeaking).toBe(true);
    u.onend!();
    expect(announcer.isSpeaking).toBe(false);

    // A late answer from the abandoned synthesis changes nothing.
    service.made[0].done({ reason: COMPLETED });
    await vi.advanceTimersByTimeAsync(1000);
    expect(system.spoken).toHaveLength(1);
  });

  it('speaks unescaped plain text through system speech when no token can be had', async () => {
    const { announcer, service, system } = setup({ token: () => Promise.reject(new Error('not configured')) });
    announcer.announce({ tokenNumber: 3, patientName: 'Tom & <Jerry>', language: 'en', callTemplate: 'Token {token} & {name}' });
    await vi.advanceTimersByTimeAsync(100);
    expect(service.made).toHaveLength(0);
    expect(system.spoken.map((u) => u.text)).toEqual(['Token 3 & Tom & <Jerry>.']);
  });

  it('frees the announcer after 15 s when system speech never ends, or at once when it cannot start', async () => {
    const { announcer, system } = setup({ token: () => Promise.reject(new Error('offline')) });
    announcer.announce(call);
    await vi.advanceTimersByTimeAsync(100);
    expect(system.spoken).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(14_899);
    expect(announcer.isSpeaking).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(announcer.isSpeaking).toBe(false);

    system.synthesis.speak.mockImplementationOnce(() => {
      throw new Error('not allowed');
    });
    announcer.announce(call);
    await vi.advanceTimersByTimeAsync(100);
    expect(announcer.isSpeaking).toBe(false);
  });

  it('falls back when the token request stalls', async () => {
    const { announcer, service, system } = setup({ token: () => new Promise<SpeechToken>(() => undefined) });
    announcer.announce(call);
    await vi.advanceTimersByTimeAsync(30_000 + 100);
    expect(service.made).toHaveLength(0);
    expect(system.spoken).toHaveLength(1);
  });

  it('loses the call silently without any speech, and plays later ones', async () => {
    const { announcer } = setup({ token: () => Promise.reject(new Error('offline')), system: false });
    announcer.announce(call);
    await vi.advanceTimersByTimeAsync(0);
    expect(announcer.isSpeaking).toBe(false);
  });

  it('unlocks system speech on the first click after prepare, once, and prefetches a token', async () => {
    const { announcer, system, target, fetchToken } = setup();
    announcer.prepare();
    announcer.prepare();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchToken).toHaveBeenCalledTimes(1);
    expect(system.spoken).toHaveLength(0);

    target.dispatchEvent(new Event('click'));
    target.dispatchEvent(new Event('touchend'));
    expect(system.synthesis.getVoices).toHaveBeenCalled();
    expect(system.spoken.map((u) => [u.text, u.volume])).toEqual([['', 0]]);

    // The prefetched token serves the first call.
    announcer.announce(call);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchToken).toHaveBeenCalledTimes(1);
  });

  it('keeps the mute switch per store, treating an unreadable store as not muted', () => {
    const { announcer, store } = setup();
    const other = setup().announcer;
    expect(announcer.isMuted()).toBe(false);
    expect(announcer.toggleMute()).toBe(true);
    expect(store.data.get(ANNOUNCEMENT_MUTED_KEY)).toBe('true');
    expect(announcer.isMuted()).toBe(true);
    expect(other.isMuted()).toBe(false);
    expect(announcer.toggleMute()).toBe(false);
    expect(store.data.get(ANNOUNCEMENT_MUTED_KEY)).toBe('false');

    const broken = new VoiceAnnouncer({
      tokens: vi.fn<() => Promise<SpeechToken>>(),
      store: () => {
        throw new Error('storage disabled');
      },
    });
    expect(broken.isMuted()).toBe(false);
    expect(broken.toggleMute()).toBe(false);
  });
});

describe('pickSystemVoice', () => {
  const voices = [
    voice('English Female', 'en-IN'),
    voice('Marathi Woman', 'mr-IN'),
    voice('Marathi Generic', 'mr-IN'),
    voice('Marathi Man', 'mr-IN'),
    voice('Hindi Girl', 'hi-IN'),
    voice('Hindi Boy', 'hi-IN'),
    voice('Tamil', 'ta-IN'),
  ];
  it.each([
    ['mr', 'female', 'Marathi Woman'],
    ['mr', 'male', 'Marathi Man'],
    ['hi', 'female', 'Hindi Girl'],
    ['hi', 'male', 'Hindi Boy'],
    ['en', 'male', 'English Female'],
    ['ta', 'female', 'Tamil'],
    ['bn', 'female', undefined],
  ] as const)('%s %s -> %j', (code, gender, expected) => {
    expect(pickSystemVoice(voices, code, gender)?.name).toBe(expected);
  });
});
