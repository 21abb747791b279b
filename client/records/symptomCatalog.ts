// The bilingual symptom checklist shared by the front desk, the kiosk and the
// doctor's settings. Order matters: screens list categories and symptoms as given.

export interface Symptom {
  id: string;
  en: string;
  hi: string;
}

export interface SymptomCategory {
  id: string;
  en: string;
  hi: string;
  symptoms: readonly Symptom[];
}

export const symptomCatalog: readonly SymptomCategory[] = [
  {
    id: 'general',
    en: 'General',
    hi: 'सामान्य',
    symptoms: [
      { id: 'fever', en: 'Fever', hi: 'बुखार' },
      { id: 'weakness', en: 'Weakness', hi: 'कमज़ोरी' },
      { id: 'body-pain', en: 'Body Pain', hi: 'बदन दर्द' },
      { id: 'fatigue', en: 'Fatigue', hi: 'थकान' },
      { id: 'weight-loss', en: 'Weight Loss', hi: 'वज़न कम होना' },
    ],
  },
  {
    id: 'head-throat',
    en: 'Head & Throat',
    hi: 'सिर-गला',
    symptoms: [
      { id: 'headache', en: 'Headache', hi: 'सिरदर्द' },
      { id: 'cold-cough', en: 'Cold & Cough', hi: 'सर्दी-खांसी' },
      { id: 'sore-throat', en: 'Sore Throat', hi: 'गले में दर्द' },
      { id: 'ear-pain', en: 'Ear Pain', hi: 'कान दर्द' },
      { id: 'eye-problem', en: 'Eye Problem', hi: 'आंख की समस्या' },
    ],
  },
  {
    id: 'stomach',
    en: 'Stomach',
    hi: 'पेट',
    symptoms: [
      { id: 'stomach-pain', en: 'Stomach Pain', hi: 'पेट दर्द' },
      { id: 'vomiting', en: 'Vomiting', hi: 'उल्टी' },
      { id: 'loose-motions', en: 'Loose Motions', hi: 'दस्त' },
      { id: 'acidity-gas', en: 'Acidity & Gas', hi: 'एसिडिटी' },
      { id: 'loss-of-appetite', en: 'Loss of Appetite', hi: 'भूख न लगना' },
    ],
  },
  {
    id: 'chest',
    en: 'Chest & Breathing',
    hi: 'छाती-सांस',
    symptoms: [
      { id: 'chest-pain', en: 'Chest Pain', hi: 'छाती दर्द' },
      { id: 'breathing-difficulty', en: 'Breathing Difficulty', hi: 'सांस की तकलीफ़' },
      { id: 'palpitations', en: 'Palpitations', hi: 'धड़कन तेज़' },
    ],
  },
  {
    id: 'bones-joints',
    en: 'Bones & Joints',
    hi: 'हड्डी-जोड़',
    symptoms: [
      { id: 'back-pain', en: 'Back Pain', hi: 'कमर दर्द' },
      { id: 'joint-pain', en: 'Joint Pain', hi: 'जोड़ों का दर्द' },
      { id: 'leg-pain', en: 'Leg Pain', hi: 'टांग दर्द' },
      { id: 'injury', en: 'Injury', hi: 'चोट' },
    ],
  },
  {
    id: 'skin',
    en: 'Skin',
    hi: 'त्वचा',
    symptoms: [
      { id: 'rash-itching', en: 'Rash & Itching', hi: 'खुजली-दाने' },
      { id: 'allergy', en: 'Allergy', hi: 'एलर्जी' },
      { id: 'wound', en: 'Wound', hi: 'ज़ख़म' },
    ],
  },
  {
    id: 'womens-health',
    en: 'Women\'s Health',
    hi: 'महिला स्वास्थ्य',
    symptoms: [
      { id: 'period-problems', en: 'Period Problems', hi: 'माहवारी समस्या' },
      { id: 'pregnancy-checkup', en: 'Pregnancy Checkup', hi: 'गर्भावस्था जांच' },
    ],
  },
  {
    id: 'dental',
    en: 'Dental',
    hi: 'दाँत',
    symptoms: [
      { id: 'toothache', en: 'Toothache', hi: 'दाँत दर्द' },
      { id: 'gum-problem', en: 'Gum Problem', hi: 'मसूड़ों की समस्या' },
      { id: 'tooth-sensitivity', en: 'Tooth Sensitivity', hi: 'दाँत में सिहरन' },
      { id: 'jaw-pain', en: 'Jaw Pain', hi: 'जबड़े में दर्द' },
      { id: 'bleeding-gums', en: 'Bleeding Gums', hi: 'मसूड़ों से खून' },
      { id: 'mouth-ulcer', en: 'Mouth Ulcer', hi: 'मुँह के छाले' },
    ],
  },
  {
    id: 'follow-up',
    en: 'Follow-up',
    hi: 'पुनः दर्शन',
    symptoms: [
      { id: 'follow-up-visit', en: 'Follow-up Visit', hi: 'फॉलो-अप' },
      { id: 'report-collection', en: 'Report Collection', hi: 'रिपोर्ट लेना' },
      { id: 'prescription-refill', en: 'Prescription Refill', hi: 'दवाई रिफिल' },
    ],
  },
];

/** Every symptom id in catalog order (categories in order, symptoms in order within each). */
export const allSymptomIds: readonly string[] = symptomCatalog.flatMap((c) => c.symptoms.map((s) => s.id));

/** The first symptom with this id across all categories, or undefined. */
export function findSymptom(id: string): Symptom | undefined {
  for (const category of symptomCatalog) {
    const found = category.symptoms.find((s) => s.id === id);
    if (found) return found;
  }
  return undefined;
}

/** A doctor's own addition to the kiosk checklist, kept in the doctor's preferences. */
export interface CustomSymptom {
  id: string;
  en: string;
  hi: string;
  category: 'custom';
}

export const CUSTOM_SYMPTOM_MAX_LENGTH = 50;

/** "Sugar  Checkup" -> "custom-sugar-checkup". */
export function customSymptomId(english: string): string {
  return 'custom-' + english.trim().toLowerCase().replace(/\s+/g, '-');
}

/** Builds a custom symptom from the two labels; blank or over-long labels are refused. */
export function makeCustomSymptom(english: string, hindi: string): CustomSymptom {
  const en = english.trim();
  const hi = hindi.trim();
  if (!en || !hi) throw new RangeError('Both the English and the Hindi label are required');
  if ([...en].length > CUSTOM_SYMPTOM_MAX_LENGTH || [...hi].length > CUSTOM_SYMPTOM_MAX_LENGTH) {
    throw new RangeError(`Symptom labels are limited to ${CUSTOM_SYMPTOM_MAX_LENGTH} characters`);
  }
  return { id: customSymptomId(en), en, hi, category: 'custom' };
}
