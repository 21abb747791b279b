import { entryMoment, groupQueue, keepComplaints, normalizeQueueEntry, queuePatientName, queueSourceLabel, servedBy, tokenCode, tokenLabel, tokenShort } from './queue';
import { medicineCompact, medicineLine, prescriptionText, showsPrescriptionText, vitalsToSend, emptyVitals } from './consultation';
import type { QueueEntry } from './types';

const entry = (over: Partial<QueueEntry>): QueueEntry => ({
  id: 'q',
  tokenNumber: 1,
  status: 'WAITING',
  createdAt: '2026-12-15T04:00:00Z',
  ...over,
});

describe('queue vocabulary', () => {
  it.each([
    [5, '#5', 'Token #5', 'T-005'],
    [7, '#7', 'Token #7', 'T-007'],
    [123, '#123', 'Token #123', 'T-123'],
    [1234, '#1234', 'Token #1234', 'T-1234'],
  ])('token %d shows %s, %s, %s', (n, short, label, code) => {
    expect([tokenShort(n), tokenLabel(n), tokenCode(n)]).toEqual([short, label, code]);
  });

  it.each([
    ['kiosk-qr', 'QR'],
    ['kiosk', 'Kiosk'],
    ['walk-in', 'Walk-in'],
    ['staff', 'Staff'],
    ['Kiosk', 'Staff'],
    [undefined, 'Staff'],
  ])('source %j is labelled %j', (source, label) => {
    expect(queueSourceLabel(source)).toBe(label);
  });

  it('fills a missing patient from patientName, else "Patient"', () => {
    expect(normalizeQueueEntry(entry({ patientName: 'Asha' })).patient.name).toBe('Asha');
    expect(normalizeQueueEntry(entry({})).patient.name).toBe('Patient');
    const p = { id: 'p1', name: 'Ravi', age: 40, gender: 'MALE', symptoms: '' };
    expect(normalizeQueueEntry(entry({ patient: p, patientName: 'x' })).patient).toBe(p);
    expect(queuePatientName(entry({ patient: { ...p, name: '  ' } }))).toBe('Patient');
    expect(normalizeQueueEntry(entry({ patient: { ...p, name: '' } })).patient).toMatchObject({ id: 'p1', name: 'Patient' });
  });

  it.each([
    ['own entry, any status', { doctorId: 'd1', status: 'CURRENT' }, true],
    ["another doctor's entry", { doctorId: 'd2', status: 'WAITING' }, false],
    ['unassigned and waiting', { status: 'WAITING', calledBy: 'd2' }, true],
    ['unassigned, called by this doctor', { status: 'CURRENT', calledBy: 'd1' }, true],
    ['unassigned, called by another doctor', { status: 'CURRENT', calledBy: 'd2' }, false],
    ['unassigned, completed by another doctor', { status: 'COMPLETED', calledBy: 'd2' }, false],
  ])('doctor d1 serves %s: %s', (_what, over, expected) => {
    expect(servedBy(entry(over), 'd1')).toBe(expected);
  });

  it('groups by status in service order and ignores unknown statuses', () => {
    const q = [
      entry({ id: 'a', status: 'COMPLETED' }),
      entry({ id: 'b', status: 'WAITING' }),
      entry({ id: 'c', status: 'PAUSED' }),
      entry({ id: 'd', status: 'CURRENT' }),
      entry({ id: 'e', status: 'WAITING' }),
    ];
    const g = groupQueue(q);
    expect(g.waiting.map((e) => e.id)).toEqual(['b', 'e']);
    expect(g.current.map((e) => e.id)).toEqual(['d']);
    expect(g.completed.map((e) => e.id)).toEqual(['a']);
  });

  it('shows the latest moment of an entry', () => {
    expect(entryMoment(entry({ calledAt: 'c', completedAt: 'd' }))).toEqual({ label: 'Done', at: 'd' });
    expect(entryMoment(entry({ calledAt: 'c' }))).toEqual({ label: 'Called', at: 'c' });
    expect(entryMoment(entry({}))).toEqual({ label: 'Registered', at: '2026-12-15T04:00:00Z' });
  });
});

describe('pushed queues and complaints', () => {
  const read = [
    entry({ id: 'a', patient: { id: 'p1', name: 'Asha', symptoms: 'Fever' } }),
    entry({ id: 'b', patient: { id: 'p2', name: 'Dev', symptoms: 'Cough' } }),
  ];
  it.each([
    ['an entry already read keeps its complaint', entry({ id: 'a', status: 'CURRENT', patient: { id: 'p1', name: 'Asha' } }), 'Fever'],
    ['a new entry has none until the read', entry({ id: 'c', patient: { id: 'p3', name: 'Ravi' } }), undefined],
    ['a complaint the push does carry wins', entry({ id: 'b', patient: { id: 'p2', name: 'Dev', symptoms: 'Cold' } }), 'Cold'],
  ])('%s', (_what, pushed, symptoms) => {
    const [out] = keepComplaints([pushed], read);
    expect(out.patient?.symptoms).toBe(symptoms);
    expect(out.status).toBe(pushed.status);
  });
});

describe('prescription text', () => {
  const para = { name: 'Paracetamol', dosage: '500mg', frequency: 'Twice daily', duration: '5 days', instructions: 'After food' };
  const cetirizine = { name: 'Cetirizine', dosage: '10mg', frequency: 'At night', duration: '3 days', instructions: ' ' };

  it('writes one line per named medicine, instructions in brackets when given', () => {
    const blank = { ...para, name: '  ' };
    expect(prescriptionText([para, blank, cetirizine])).toBe(
      'Paracetamol 500mg - Twice daily for 5 days (After food)\nCetirizine 10mg - At night for 3 days',
    );
    expect(prescriptionText([])).toBe('');
    expect(medicineLine(cetirizine)).toBe('Cetirizine 10mg - At night for 3 days');
    expect(medicineCompact(para)).toBe('Paracetamol 500mg - Twice daily (5 days)');
  });

  it('shows stored text only when there are no medicine rows', () => {
    expect(showsPrescriptionText({ medicines: [], prescriptionText: 'Tab X' })).toBe(true);
    expect(showsPrescriptionText({ medicines: [para], prescriptionText: 'Tab X' })).toBe(false);
    expect(showsPrescriptionText({ medicines: [], prescriptionText: '' })).toBe(false);
  });

  it('leaves vitals out when every field is blank', () => {
    expect(vitalsToSend(emptyVitals())).toBeUndefined();
    expect(vitalsToSend({ ...emptyVitals(), bp: ' ' })).toBeUndefined();
    const v = { ...emptyVitals(), spo2: '98' };
    expect(vitalsToSend(v)).toBe(v);
  });
});
