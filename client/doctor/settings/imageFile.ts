import { IMAGE_TYPES } from './doctorPreferences';

/**
 * A chosen picture as a data address, or the refusal text when it is not a JPEG, PNG or WebP
 * image of at most `maxBytes`.
 */
export function readImage(file: File, maxBytes: number, tooLarge: string): Promise<{ data: string } | { error: string }> {
  if (!IMAGE_TYPES.includes(file.type)) return Promise.resolve({ error: 'Please choose a JPG, PNG or WebP image' });
  if (file.size > maxBytes) return Promise.resolve({ error: tooLarge });
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve({ data: String(reader.result) });
    reader.onerror = () => resolve({ error: 'The image could not be read' });
    reader.readAsDataURL(file);
  });
}
