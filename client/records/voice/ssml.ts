// The SSML document sent to the speech service.

import type { AnnouncementText } from './announcementLanguages';

const XML_ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&apos;',
};

export function escapeXml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => XML_ENTITIES[c]);
}

export const SSML_NAMESPACE = 'http://www.w3.org/2001/10/synthesis';

/**
 * Every piece of text is escaped, the doctor's own templates included: stored
 * wording such as "Token {token} & {name}" must neither break the document
 * (every call would then fall back to system speech) nor add markup to it.
 */
export function buildSsml(text: AnnouncementText, locale: string, voice: string): string {
  const body = text.next
    ? `${escapeXml(text.call)}<break time="800ms"/>${escapeXml(text.next)}`
    : escapeXml(text.call);
  return (
    `<speak version="1.0" xmlns="${SSML_NAMESPACE}" xml:lang="${escapeXml(locale)}">` +
    `<voice name="${escapeXml(voice)}">${body}</voice></speak>`
  );
}
