import {
  announcementLanguages,
  announcementSpeechText,
  composeAnnouncement,
  fillTemplate,
  resolveAnnouncementLanguage,
  voiceName,
  type AnnounceRequest,
} from './announcementLanguages';
import { buildSsml, SSML_NAMESPACE } from './ssml';

const speech = (req: AnnounceRequest) => announcementSpeechText(composeAnnouncement(req));

describe('announcement languages', () => {
  it('has 13 languages with unique codes, Indian locales and a voice of each gender', () => {
    expect(announcementLanguages.map((l) => l.code)).toEqual([
      'en', 'hi', 'mr', 'ta', 'te', 'kn', 'bn', 'gu', 'ml', 'pa', 'ur', 'or', 'as',
    ]);
    for (const l of announcementLanguages) {
      expect(l.locale).toBe(`${l.code}-IN`);
      expect(l.femaleVoice.startsWith(l.locale)).toBe(true);
      expect(l.maleVoice.startsWith(l.locale)).toBe(true);
      expect(l.callSentence.match(/\{token\}/g)).toHaveLength(1);
      expect(l.callSentence.match(/\{name\}/g)).toHaveLength(1);
      expect(l.nextSentence).toMatch(/\{token\}.*\[.+\{name\}\]/);
    }
    expect(voiceName(resolveAnnouncementLanguage('pa'), 'male')).toBe('pa-IN-GurpreetNeural');
    expect(voiceName(resolveAnnouncementLanguage('en'), 'male')).toBe('en-IN-PrabhatNeural');
  });

  it.each([
    ['en', 'Token number 12, Asha, please come inside the consultation room.'],
    ['hi', 'टोकन नंबर 12, Asha, कृपया आप अंदर आ जाइए.'],
    ['mr', 'टोकन नंबर 12, Asha, कृपया तुम्ही आत या.'],
    ['ur', 'ٹوکن نمبر 12، Asha، براہ کرم اندر آ جائیں.'],
    ['as', 'টোকেন নম্বৰ 12, Asha, অনুগ্ৰহ কৰি ভিতৰলৈ আহক.'],
    // Codes outside the table speak Marathi.
    ['xx', 'टोकन नंबर 12, Asha, कृपया तुम्ही आत या.'],
    [null, 'टोकन नंबर 12, Asha, कृपया तुम्ही आत या.'],
  ])('call in %j', (language, expected) => {
    expect(speech({ tokenNumber: 12, patientName: 'Asha', language })).toBe(expected);
  });

  it.each([
    ['en', 'Ravi', 'Next token number 13, Ravi, please be ready.'],
    ['en', '', 'Next token number 13, please be ready.'],
    ['en', null, 'Next token number 13, please be ready.'],
    ['hi', 'Ravi', 'अगला टोकन नंबर 13, Ravi, कृपया तैयार रहिए.'],
    ['hi', undefined, 'अगला टोकन नंबर 13, कृपया तैयार रहिए.'],
    ['ur', 'Ravi', 'اگلا ٹوکن نمبر 13، Ravi، براہ کرم تیار رہیں.'],
    ['ur', null, 'اگلا ٹوکن نمبر 13، براہ کرم تیار رہیں.'],
    ['xx', null, 'पुढचा टोकन नंबर 13, कृपया तयार राहा.'],
  ])('next patient in %j named %j', (language, nextPatientName, expected) => {
    const text = composeAnnouncement({ tokenNumber: 12, patientName: 'Asha', language, nextTokenNumber: 13, nextPatientName });
    expect(text.next).toBe(expected);
  });

  it('leaves the next part out without a next token, and joins both with one space', () => {
    expect(composeAnnouncement({ tokenNumber: 1, patientName: 'A', language: 'en' }).next).toBeUndefined();
    expect(composeAnnouncement({ tokenNumber: 1, patientName: 'A', nextTokenNumber: null }).next).toBeUndefined();
    expect(speech({ tokenNumber: 1, patientName: 'A', language: 'en', nextTokenNumber: 2 })).toBe(
      'Token number 1, A, please come inside the consultation room. Next token number 2, please be ready.',
    );
  });

  it.each([
    ['Token {TOKEN} for {Name}', 7, 'Asha Patil', 'Token 7 for Asha Patil'],
    ['{token}, {token}! {NAME} {name}', 7, 'Asha', '7, 7! Asha Asha'],
    ['No placeholders', 7, 'Asha', 'No placeholders'],
    // Names are spoken as written, even when they look like placeholders or patterns.
    ['{name} is {token}', 3, '{token} $& $1', '{token} $& $1 is 3'],
  ])('fills %j', (template, token, name, expected) => {
    expect(fillTemplate(template, token, name)).toBe(expected);
  });

  it('uses custom templates for both parts, a blank one meaning the built-in sentence', () => {
    const text = composeAnnouncement({
      tokenNumber: 7,
      patientName: 'Asha',
      language: 'hi',
      nextTokenNumber: 8,
      nextPatientName: null,
      callTemplate: 'Token {TOKEN} for {Name}',
      nextTemplate: 'Then {token} {name}',
    });
    expect(text).toEqual({ call: 'Token 7 for Asha.', next: 'Then 8 .' });
    expect(composeAnnouncement({ tokenNumber: 7, patientName: 'A', language: 'en', callTemplate: '  ' }).call).toBe(
      'Token number 7, A, please come inside the consultation room.',
    );
  });
});

describe('sentences ending in the language\'s own full stop', () => {
  const own = (req: AnnounceRequest) => announcementSpeechText(composeAnnouncement(req, 'own'));

  it.each([
    ['en', '.', 'Token number 9, Asha, please come inside the consultation room. Next token number 10, Ravi, please be ready.'],
    ['hi', '।', 'टोकन नंबर 9, Asha, कृपया आप अंदर आ जाइए। अगला टोकन नंबर 10, Ravi, कृपया तैयार रहिए।'],
    ['bn', '।', 'টোকেন নম্বর 9, Asha, অনুগ্রহ করে ভেতরে আসুন। পরবর্তী টোকেন নম্বর 10, Ravi, অনুগ্রহ করে প্রস্তুত থাকুন।'],
    ['pa', '।', null],
    ['or', '।', null],
    ['as', '।', null],
    ['ur', '۔', 'ٹوکن نمبر 9، Asha، براہ کرم اندر آ جائیں۔ اگلا ٹوکن نمبر 10، Ravi، براہ کرم تیار رہیں۔'],
    ['mr', '.', null],
    ['ta', '.', null],
    ['te', '.', null],
    ['kn', '.', null],
    ['ml', '.', null],
    ['gu', '.', 'ટોકન નંબર 9, Asha, કૃપા કરીને અંદર આવો. આગળનો ટોકન નંબર 10, Ravi, કૃપા કરીને તૈયાર રહો.'],
    ['xx', '.', 'टोकन नंबर 9, Asha, कृपया तुम्ही आत या. पुढचा टोकन नंबर 10, Ravi, कृपया तयार राहा.'],
  ])('%s ends each sentence with %j', (language, stop, whole) => {
    const req = { tokenNumber: 9, patientName: 'Asha', language, nextTokenNumber: 10, nextPatientName: 'Ravi' };
    const text = composeAnnouncement(req, 'own');
    for (const part of [text.call, text.next!]) {
      expect(part.endsWith(stop)).toBe(true);
      expect(part.slice(0, -1)).not.toMatch(/[.।۔]$/);
    }
    if (whole) expect(own(req)).toBe(whole);
  });

  it('leaves the doctor\'s own templates exactly as written', () => {
    const text = composeAnnouncement(
      {
        tokenNumber: 7,
        patientName: 'Asha',
        language: 'hi',
        nextTokenNumber: 8,
        nextPatientName: 'Ravi',
        callTemplate: 'Token {token}, {name}, andar aaiye',
        nextTemplate: '{token} {name} taiyaar rahiye!',
      },
      'own',
    );
    expect(text).toEqual({ call: 'Token 7, Asha, andar aaiye', next: '8 Ravi taiyaar rahiye!' });
    // One template of two: the built-in part keeps its full stop.
    expect(own({ tokenNumber: 7, patientName: 'Asha', language: 'hi', nextTokenNumber: 8, callTemplate: 'Token {token}' })).toBe(
      'Token 7 अगला टोकन नंबर 8, कृपया तैयार रहिए।',
    );
  });
});

function parseSsml(ssml: string) {
  // Every "&" must open one of the five entities; the parser here is lenient about it.
  expect(ssml).not.toMatch(/&(?!(amp|lt|gt|quot|apos);)/);
  const doc = new DOMParser().parseFromString(ssml, 'application/xml');
  expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
  return doc;
}

describe('buildSsml', () => {
  it('wraps both parts in the voice with an 800 ms break between', () => {
    const text = composeAnnouncement({ tokenNumber: 4, patientName: 'Asha', language: 'en', nextTokenNumber: 5 });
    const doc = parseSsml(buildSsml(text, 'en-IN', 'en-IN-NeerjaNeural'));
    const speak = doc.documentElement;
    expect(speak.tagName).toBe('speak');
    expect(speak.getAttribute('version')).toBe('1.0');
    expect(speak.getAttribute('xmlns')).toBe(SSML_NAMESPACE);
    expect(speak.getAttribute('xml:lang')).toBe('en-IN');
    const voice = speak.getElementsByTagName('voice')[0];
    expect(voice.getAttribute('name')).toBe('en-IN-NeerjaNeural');
    const nodes = Array.from(voice.childNodes);
    expect(nodes.map((n) => n.nodeName)).toEqual(['#text', 'break', '#text']);
    expect((nodes[1] as Element).getAttribute('time')).toBe('800ms');
    expect(nodes[0].textContent).toBe(text.call);
    expect(nodes[2].textContent).toBe(text.next);
  });

  it.each([
    ['a name', { patientName: `Tom & Jerry <"O'Neil">` }],
    ['a call template', { patientName: 'Asha', callTemplate: 'Token {token} & {name} <break time="9s"/>' }],
    ['a next template', { patientName: 'Asha', nextTokenNumber: 2, nextPatientName: 'R&D', nextTemplate: "Next {token} > {name}'s turn" }],
  ])('escapes %s so the markup stays valid and adds no elements', (_what, fields) => {
    const text = composeAnnouncement({ tokenNumber: 1, language: 'en', ...fields });
    const ssml = buildSsml(text, 'en-IN', 'en-IN-NeerjaNeural');
    const doc = parseSsml(ssml);
    const voice = doc.getElementsByTagName('voice')[0];
    expect(voice.getElementsByTagName('break')).toHaveLength(text.next ? 1 : 0);
    expect(voice.textContent).toBe(text.call + (text.next ?? ''));
  });
});
