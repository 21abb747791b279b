// Voice input is sent for transcription as 16 kHz mono 16-bit PCM WAV.

export const WAV_SAMPLE_RATE = 16_000;
export const WAV_HEADER_BYTES = 44;
/** Shorter recordings hold no speech worth sending. */
export const MIN_RECORDING_BYTES = 1000;
export const RECORDING_FILE_NAME = 'recording.wav';

function writeAscii(view: DataView, offset: number, text: string) {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

/** A WAV file of the samples (first channel, values in [-1, 1]) at 16 kHz, little-endian. */
export function encodeWav(samples: Float32Array): ArrayBuffer {
  const dataBytes = samples.length * 2;
  const buffer = new ArrayBuffer(WAV_HEADER_BYTES + dataBytes);
  const view = new DataView(buffer);
  writeAscii(view, 0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  writeAscii(view, 8, 'WAVE');
  writeAscii(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, WAV_SAMPLE_RATE, true);
  view.setUint32(28, WAV_SAMPLE_RATE * 2, true); // byte rate
  view.setUint16(32, 2, true); // block align
  view.setUint16(34, 16, true); // bits per sample
  writeAscii(view, 36, 'data');
  view.setUint32(40, dataBytes, true);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i] || 0));
    // The negative range reaches one step further than the positive one.
    view.setInt16(WAV_HEADER_BYTES + i * 2, s < 0 ? s * 0x8000 : s * 0x7fff, true);
  }
  return buffer;
}

/**
 * Decodes a recording (e.g. WebM/Opus from the recorder) at 16 kHz and writes it
 * as WAV. Rejects when the platform cannot decode it.
 */
export async function recordingToWav(recording: Blob): Promise<Blob> {
  const encoded = await recording.arrayBuffer();
  // An offline context decodes and resamples without touching an audio device.
  const context = new OfflineAudioContext(1, 1, WAV_SAMPLE_RATE);
  const audio = await context.decodeAudioData(encoded);
  return new Blob([encodeWav(audio.getChannelData(0))], { type: 'audio/wav' });
}
