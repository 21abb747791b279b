// The shared clinical layer: records exchanged with the service, the shared
// vocabularies and display rules, voice announcements and voice-input audio.

export * from './types';
export * from './queue';
export * from './format';
export * from './consultation';
export * from './reports';
export * from './symptomCatalog';
export * from './doctorSpecializations';
export * from './degrees';
export * from './wav';
export * from './voice/announcementLanguages';
export * from './voice/ssml';
export * from './voice/speechTokenCache';
export * from './voice/VoiceAnnouncer';
export type { ServiceSpeech, ServiceSynthesizer, SpeechSynthesisOutcome } from './voice/azureSpeech';
export { loadAzureSpeech } from './voice/azureSpeech';
export { PatientAvatar } from './PatientAvatar';
export { QueueSourceBadge } from './QueueSourceBadge';
export * from './voice/callQueue';
export * from './prescriptionPdf';
