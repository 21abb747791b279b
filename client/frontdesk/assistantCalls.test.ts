import type { AnnounceRequest, QueueEntry } from '../records';
import { AssistantCalls } from './assistantCalls';

const entry = (token: number, status: string): QueueEntry => ({
  id: `q-${token}`,
  tokenNumber: token,
  status,
  createdAt: '2026-12-15T09:00:00Z',
  patient: { id: `p${token}`, name: `Patient ${token}` },
});

// Calls are spoken one after another: let the queue reach the end.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('AssistantCalls', () => {
  it('records the opening queue, then speaks each new current entry once', async () => {
    const spoken: AnnounceRequest[] = [];
    const calls = new AssistantCalls((r) => void spoken.push(r), () => ({ language: 'kn', voiceGender: 'male' }));
    calls.onQueue([entry(7, 'CURRENT')]);
    calls.onQueue([entry(7, 'CURRENT')]);
    expect(spoken).toHaveLength(0);
    calls.onQueue([entry(7, 'COMPLETED'), entry(8, 'CURRENT'), entry(9, 'WAITING')]);
    calls.onQueue([entry(7, 'COMPLETED'), entry(8, 'CURRENT'), entry(9, 'WAITING')]);
    calls.onQueue([]);
    calls.onQueue([entry(3, 'CURRENT')]);
    await settle();
    expect(spoken).toEqual([
      { tokenNumber: 8, patientName: 'Patient 8', language: 'kn', voiceGender: 'male', nextTokenNumber: 9, nextPatientName: 'Patient 9' },
      expect.objectContaining({ tokenNumber: 3, nextTokenNumber: null }),
    ]);
  });

  it('speaks token 3 when the board opened with nobody in consultation', async () => {
    const spoken: AnnounceRequest[] = [];
    const calls = new AssistantCalls((r) => void spoken.push(r), () => ({ language: 'mr', voiceGender: 'female' }));
    calls.onQueue([entry(3, 'WAITING')]);
    calls.onQueue([entry(3, 'CURRENT')]);
    await settle();
    expect(spoken.map((r) => r.tokenNumber)).toEqual([3]);
  });
});
