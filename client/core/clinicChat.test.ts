import { ChatAnnouncements, pollSince, sortedMessages, storeAll, storeMessage, typingLine, unseenIds, type ClinicChatMessage, type MessageMap } from './clinicChat';

const msg = (fields: Partial<ClinicChatMessage>): ClinicChatMessage => ({
  id: 'm1',
  senderId: 'staff1',
  senderName: 'Priya Nair',
  senderRole: 'staff',
  message: 'Patient sent',
  sentAt: '2027-01-15T08:00:00.000Z',
  seenBy: ['staff1'],
  ...fields,
});

const local = msg({ id: 'opt-1', senderId: 'doc', senderRole: 'doctor', message: 'Hi', sentAt: '2027-01-15T08:00:05.000Z', seenBy: ['doc'], _optimistic: true });
const eventCopy = msg({ seenBy: ['staff1'] });
const pollCopy = msg({ seenBy: ['staff1', 'doc'] });

describe('storing a message by id', () => {
  it.each<[string, ClinicChatMessage[], Partial<ClinicChatMessage>]>([
    ['event then poll takes the longer seenBy', [eventCopy, pollCopy], { seenBy: ['staff1', 'doc'] }],
    ['poll then event never shrinks seenBy', [pollCopy, eventCopy], { seenBy: ['staff1', 'doc'] }],
    ['a changed text under a known id is not taken', [eventCopy, msg({ message: 'edited' })], { message: 'Patient sent' }],
    ['optimistic then confirmed under one id keeps the confirmed', [msg({ _optimistic: true, message: 'x' }), msg({})], { message: 'Patient sent' }],
    ['confirmed then a local copy keeps the confirmed', [msg({}), msg({ _optimistic: true, message: 'x' })], { message: 'Patient sent' }],
  ])('%s', (_name, arrivals, expected) => {
    const map = storeAll(new Map(), arrivals);
    expect(map.size).toBe(1);
    expect(map.get('m1')).toMatchObject(expected);
    // The confirmed copy is never replaced by, nor mixed with, a local one.
    expect(map.get('m1')?._optimistic).toBe(arrivals.every((m) => m._optimistic) ? true : undefined);
  });

  it('shows messages in the order they were sent, whatever the order of arrival', () => {
    const map = storeAll(new Map(), [msg({ id: 'b', sentAt: '2027-01-15T08:00:00.200Z' }), msg({ id: 'a', sentAt: '2027-01-15T08:00:00.100Z' })]);
    expect(sortedMessages(map).map((m) => m.id)).toEqual(['a', 'b']);
  });
});

describe('where the next poll starts', () => {
  const now = Date.parse('2027-01-15T09:00:00.000Z');
  it.each<[string, ClinicChatMessage[], string]>([
    ['nothing stored: a day back', [], '2027-01-14T09:00:00.000Z'],
    ['the latest confirmed message', [msg({}), msg({ id: 'm2', sentAt: '2027-01-15T08:00:01.500Z' })], '2027-01-15T08:00:01.500Z'],
    // The local copy carries this machine's time, which may be ahead of the service.
    ['a local message newer than every confirmed one is ignored', [msg({}), local], '2027-01-15T08:00:00.000Z'],
    ['only a local message: a day back', [local], '2027-01-14T09:00:00.000Z'],
  ])('%s', (_name, stored, expected) => {
    expect(pollSince(storeAll(new Map(), stored), now)).toBe(expected);
  });
});

describe('announcing incoming messages', () => {
  it.each<[string, ClinicChatMessage[][], number[]]>([
    ['event then poll chimes once', [[eventCopy], [pollCopy]], [1, 0]],
    ['poll then event chimes once', [[pollCopy], [eventCopy]], [1, 0]],
    ['own messages never chime', [[msg({ id: 'x', senderId: 'doc' })]], [0]],
    ['three in one poll are announced together', [[msg({ id: 'a' }), msg({ id: 'b' }), msg({ id: 'c' })]], [3]],
  ])('%s', (_name, batches, freshCounts) => {
    const a = new ChatAnnouncements('doc');
    expect(batches.map((b) => a.fresh(b).length)).toEqual(freshCounts);
  });

  it('messages of the first load are known and never announced', () => {
    const a = new ChatAnnouncements('doc');
    a.know([eventCopy]);
    expect(a.fresh([pollCopy])).toEqual([]);
  });
});

describe('seen requests', () => {
  it('cover only confirmed messages of others not yet seen by this user', () => {
    const map: MessageMap = storeAll(new Map(), [
      msg({ id: 'new' }),
      msg({ id: 'seen', seenBy: ['staff1', 'doc'] }),
      msg({ id: 'mine', senderId: 'doc', seenBy: ['doc'] }),
      msg({ id: 'opt-2', senderId: 'staff1', _optimistic: true }),
    ]);
    expect(unseenIds(map, 'doc')).toEqual(['new']);
  });
});

describe('typing line', () => {
  const entries = [
    { userName: 'Priya Nair', senderRole: 'staff' },
    { userName: 'Anil Iyer', senderRole: 'doctor' },
  ];
  it.each<[string, 'staff' | 'doctor', string | null]>([
    ['doctor window shows staff only', 'staff', 'Priya typing...'],
    ['front desk window shows doctors', 'doctor', 'Anil typing...'],
  ])('%s', (_name, side, expected) => {
    expect(typingLine(entries, side)).toBe(expected);
  });
});

it('storeMessage leaves the given map untouched', () => {
  const before = new Map([[eventCopy.id, eventCopy]]);
  storeMessage(before, pollCopy);
  expect(before.get('m1')?.seenBy).toEqual(['staff1']);
});
