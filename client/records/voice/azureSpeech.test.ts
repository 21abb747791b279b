import { loadAzureSpeech } from './azureSpeech';

it('loads the speech SDK on demand and builds a synthesizer from a token', async () => {
  const speech = await loadAzureSpeech();
  expect(speech.isCompleted({ reason: 8 })).toBe(true); // SynthesizingAudioCompleted
  expect(speech.isCompleted({ reason: 1 })).toBe(false);
  // Nothing is sent before speaking, so this needs no network.
  const synthesizer = speech.createSynthesizer('token', 'centralindia', 'hi-IN', 'hi-IN-SwaraNeural');
  synthesizer.close();
});
