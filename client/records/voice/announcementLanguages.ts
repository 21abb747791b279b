// The announcement languages with their Azure Speech voices and the built-in
// sentences, and how one announcement's words are put together.

export interface AnnouncementLanguage {
  code: string;
  /** The name shown in settings. */
  name: string;
  locale: string;
  femaleVoice: string;
  maleVoice: string;
  /** The mark that ends a sentence in the language's own script. */
  fullStop: string;
  /** "{token}" and "{name}" are filled in. */
  callSentence: string;
  /** The bracketed part is spoken only when the next patient's name is known. */
  nextSentence: string;
}

export const announcementLanguages: readonly AnnouncementLanguage[] = [
  {
    code: 'en',
    name: 'English',
    locale: 'en-IN',
    femaleVoice: 'en-IN-NeerjaNeural',
    maleVoice: 'en-IN-PrabhatNeural',
    fullStop: '.',
    callSentence: 'Token number {token}, {name}, please come inside the consultation room',
    nextSentence: 'Next token number {token}[, {name}], please be ready',
  },
  {
    code: 'hi',
    name: 'Hindi',
    locale: 'hi-IN',
    femaleVoice: 'hi-IN-SwaraNeural',
    maleVoice: 'hi-IN-MadhurNeural',
    fullStop: '।',
    callSentence: 'टोकन नंबर {token}, {name}, कृपया आप अंदर आ जाइए',
    nextSentence: 'अगला टोकन नंबर {token}[, {name}], कृपया तैयार रहिए',
  },
  {
    code: 'mr',
    name: 'Marathi',
    locale: 'mr-IN',
    femaleVoice: 'mr-IN-AarohiNeural',
    maleVoice: 'mr-IN-ManoharNeural',
    fullStop: '.',
    callSentence: 'टोकन नंबर {token}, {name}, कृपया तुम्ही आत या',
    nextSentence: 'पुढचा टोकन नंबर {token}[, {name}], कृपया तयार राहा',
  },
  {
    code: 'ta',
    name: 'Tamil',
    locale: 'ta-IN',
    femaleVoice: 'ta-IN-PallaviNeural',
    maleVoice: 'ta-IN-ValluvarNeural',
    fullStop: '.',
    callSentence: 'டோக்கன் எண் {token}, {name}, தயவுசெய்து உள்ளே வாருங்கள்',
    nextSentence: 'அடுத்த டோக்கன் எண் {token}[, {name}], தயவுசெய்து தயாராக இருங்கள்',
  },
  {
    code: 'te',
    name: 'Telugu',
    locale: 'te-IN',
    femaleVoice: 'te-IN-ShrutiNeural',
    maleVoice: 'te-IN-MohanNeural',
    fullStop: '.',
    callSentence: 'టోకెన్ నంబర్ {token}, {name}, దయచేసి లోపలికి రండి',
    nextSentence: 'తదుపరి టోకెన్ నంబర్ {token}[, {name}], దయచేసి సిద్ధంగా ఉండండి',
  },
  {
    code: 'kn',
    name: 'Kannada',
    locale: 'kn-IN',
    femaleVoice: 'kn-IN-SapnaNeural',
    maleVoice: 'kn-IN-GaganNeural',
    fullStop: '.',
    callSentence: 'ಟೋಕನ್ ನಂಬರ್ {token}, {name}, ದಯವಿಟ್ಟು ಒಳಗೆ ಬನ್ನಿ',
    nextSentence: 'ಮುಂದಿನ ಟೋಕನ್ ನಂಬರ್ {token}[, {name}], ದಯವಿಟ್ಟು ಸಿದ್ಧರಾಗಿ',
  },
  {
    code: 'bn',
    name: 'Bengali',
    locale: 'bn-IN',
    femaleVoice: 'bn-IN-TanishaaNeural',
    maleVoice: 'bn-IN-BashkarNeural',
    fullStop: '।',
    callSentence: 'টোকেন নম্বর {token}, {name}, অনুগ্রহ করে ভেতরে আসুন',
    nextSentence: 'পরবর্তী টোকেন নম্বর {token}[, {name}], অনুগ্রহ করে প্রস্তুত থাকুন',
  },
  {
    code: 'gu',
    name: 'Gujarati',
    locale: 'gu-IN',
    femaleVoice: 'gu-IN-DhwaniNeural',
    maleVoice: 'gu-IN-NiranjanNeural',
    fullStop: '.',
    callSentence: 'ટોકન નંબર {token}, {name}, કૃપા કરીને અંદર આવો',
    nextSentence: 'આગળનો ટોકન નંબર {token}[, {name}], કૃપા કરીને તૈયાર રહો',
  },
  {
    code: 'ml',
    name: 'Malayalam',
    locale: 'ml-IN',
    femaleVoice: 'ml-IN-SobhanaNeural',
    maleVoice: 'ml-IN-MidhunNeural',
    fullStop: '.',
    callSentence: 'ടോക്കൺ നമ്പർ {token}, {name}, ദയവായി അകത്ത് വരൂ',
    nextSentence: 'അടുത്ത ടോക്കൺ നമ്പർ {token}[, {name}], ദയവായി തയ്യാറായിരിക്കുക',
  },
  {
    code: 'pa',
    name: 'Punjabi',
    locale: 'pa-IN',
    femaleVoice: 'pa-IN-GurpreetNeural',
    maleVoice: 'pa-IN-GurpreetNeural',
    fullStop: '।',
    callSentence: 'ਟੋਕਨ ਨੰਬਰ {token}, {name}, ਕਿਰਪਾ ਕਰਕੇ ਅੰਦਰ ਆ ਜਾਓ',
    nextSentence: 'ਅਗਲਾ ਟੋਕਨ ਨੰਬਰ {token}[, {name}], ਕਿਰਪਾ ਕਰਕੇ ਤਿਆਰ ਰਹੋ',
  },
  {
    code: 'ur',
    name: 'Urdu',
    locale: 'ur-IN',
    femaleVoice: 'ur-IN-GulNeural',
    maleVoice: 'ur-IN-SalmanNeural',
    fullStop: '۔',
    callSentence: 'ٹوکن نمبر {token}، {name}، براہ کرم اندر آ جائیں',
    nextSentence: 'اگلا ٹوکن نمبر {token}[، {name}]، براہ کرم تیار رہیں',
  },
  {
    code: 'or',
    name: 'Odia',
    locale: 'or-IN',
    femaleVoice: 'or-IN-SubhasiniNeural',
    maleVoice: 'or-IN-SukantNeural',
    fullStop: '।',
    callSentence: 'ଟୋକେନ୍ ନମ୍ବର {token}, {name}, ଦୟାକରି ଭିତରକୁ ଆସନ୍ତୁ',
    nextSentence: 'ପରବର୍ତ୍ତୀ ଟୋକେନ୍ ନମ୍ବର {token}[, {name}], ଦୟାକରି ପ୍ରସ୍ତୁତ ରୁହନ୍ତୁ',
  },
  {
    code: 'as',
    name: 'Assamese',
    locale: 'as-IN',
    femaleVoice: 'as-IN-YashicaNeural',
    maleVoice: 'as-IN-PriyomNeural',
    fullStop: '।',
    callSentence: 'টোকেন নম্বৰ {token}, {name}, অনুগ্ৰহ কৰি ভিতৰলৈ আহক',
    nextSentence: 'পৰৱৰ্তী টোকেন নম্বৰ {token}[, {name}], অনুগ্ৰহ কৰি সাজু থাকক',
  },
];

export const DEFAULT_ANNOUNCEMENT_LANGUAGE = 'mr';

export type VoiceGender = 'female' | 'male';
export const DEFAULT_VOICE_GENDER: VoiceGender = 'female';

/** The language of a code; codes outside the table speak Marathi. */
export function resolveAnnouncementLanguage(code: string | null | undefined): AnnouncementLanguage {
  return (
    announcementLanguages.find((l) => l.code === code) ??
    announcementLanguages.find((l) => l.code === DEFAULT_ANNOUNCEMENT_LANGUAGE)!
  );
}

export function resolveVoiceGender(gender: string | null | undefined): VoiceGender {
  return gender === 'male' ? 'male' : DEFAULT_VOICE_GENDER;
}

export function voiceName(language: AnnouncementLanguage, gender: VoiceGender): string {
  return gender === 'male' ? language.maleVoice : language.femaleVoice;
}

/** What to announce; absent values take the defaults above. */
export interface AnnounceRequest {
  tokenNumber: number | string;
  patientName: string;
  language?: string | null;
  nextTokenNumber?: number | string | null;
  nextPatientName?: string | null;
  voiceGender?: VoiceGender | string | null;
  /** A doctor's own call sentence; replaces the built-in one when not blank. */
  callTemplate?: string | null;
  /** A doctor's own next-patient sentence; replaces the built-in one when not blank. */
  nextTemplate?: string | null;
}

const PLACEHOLDER = /\{(token|name)\}/gi;

/**
 * Replaces {token} and {name} in any letter case, at every occurrence. One pass,
 * so a name that itself contains "{token}" is spoken as written.
 */
export function fillTemplate(template: string, token: number | string, name: string): string {
  return template.replace(PLACEHOLDER, (_m, key: string) => (key.toLowerCase() === 'token' ? String(token) : name));
}

function nextSentenceFor(sentence: string, hasName: boolean): string {
  // "[, {name}]" is kept without its brackets when a name is known, dropped otherwise.
  return sentence.replace(/\[([^\]]*)\]/g, (_m, inner: string) => (hasName ? inner : ''));
}

/**
 * How sentences end: "dot" appends "." to every sentence, the doctor's own templates included;
 * "own" ends the built-in sentences with the language's own full stop and leaves a template
 * exactly as the doctor wrote it.
 */
export type SentenceEnding = 'dot' | 'own';

/** The two parts of an announcement; `next` only when a next token is given. */
export interface AnnouncementText {
  call: string;
  next?: string;
}

function hasText(value: string | null | undefined): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

export function composeAnnouncement(req: AnnounceRequest, ending: SentenceEnding = 'dot'): AnnouncementText {
  const language = resolveAnnouncementLanguage(req.language);
  const end = (custom: boolean) => (ending === 'dot' ? '.' : custom ? '' : language.fullStop);
  const name = req.patientName?.trim() || 'Patient';
  const callTemplate = hasText(req.callTemplate) ? req.callTemplate : null;
  const call = fillTemplate(callTemplate ?? language.callSentence, req.tokenNumber, name);
  const text: AnnouncementText = { call: `${call}${end(callTemplate !== null)}` };
  if (req.nextTokenNumber !== undefined && req.nextTokenNumber !== null && req.nextTokenNumber !== '') {
    const nextName = req.nextPatientName ?? '';
    const own = hasText(req.nextTemplate) ? req.nextTemplate : null;
    const template = own ?? nextSentenceFor(language.nextSentence, nextName.trim() !== '');
    text.next = `${fillTemplate(template, req.nextTokenNumber, nextName)}${end(own !== null)}`;
  }
  return text;
}

/** The plain text the system speech reads: both parts with one space between. */
export function announcementSpeechText(text: AnnouncementText): string {
  return text.next ? `${text.call} ${text.next}` : text.call;
}
