import { QueueFreshness } from './queueBoard';
import { DueCount, doctorLine, revenueBadge, settledPayments, withRequested, withoutPayment, type DaySummary, type PendingPayment } from './payments';

const item = (id: string, fee = 500): PendingPayment => ({ consultationId: id, consultationFee: fee, patientName: `P ${id}` });

describe('the due count', () => {
  type Step = ['open', unknown] | ['requested', string] | ['updated', string];
  it.each<[string, Step[], number]>([
    ['starts from the list read at open', [['open', [item('a'), item('b')]]], 2],
    ['counts a reply that is not a list as 0', [['open', { error: 'x' }]], 0],
    ['counts each new request', [['open', []], ['requested', 'a'], ['requested', 'b']], 2],
    ['counts a repeated request once', [['open', []], ['requested', 'a'], ['requested', 'a']], 1],
    ['counts a request for a listed fee once', [['open', [item('a')]], ['requested', 'a']], 1],
    ['never drops below 0 on two updates', [['open', [item('a')]], ['updated', 'a'], ['updated', 'b']], 0],
    ['takes a fee off once however often it is settled', [['open', [item('a'), item('b')]], ['updated', 'a'], ['updated', 'a']], 1],
    ['ignores a request that comes after its settlement', [['open', []], ['updated', 'a'], ['requested', 'a']], 0],
  ])('%s', (_, steps, expected) => {
    const due = new DueCount();
    for (const [kind, arg] of steps) {
      if (kind === 'open') due.started(arg);
      else if (kind === 'requested') due.requested(arg as string);
      else due.updated(arg as string);
    }
    expect(due.value).toBe(expected);
  });
});

describe('the pending list', () => {
  it('puts a new request in front and a repeated one nowhere', () => {
    const list = withRequested([item('a')], item('b'));
    expect(list.map((p) => p.consultationId)).toEqual(['b', 'a']);
    expect(withRequested(list, item('a', 900)).map((p) => p.consultationFee)).toEqual([500, 500]);
    expect(withoutPayment(list, 'b').map((p) => p.consultationId)).toEqual(['a']);
    // Without a consultation id the item's own id is its key.
    expect(withRequested([{ id: 'x', consultationFee: 1 }], { id: 'x', consultationFee: 1 })).toHaveLength(1);
  });

  it('drops a poll answer that started before the latest change', () => {
    // A poll leaves, the fee is collected (or an event arrives), then the poll's answer, made
    // before the collection, comes back: it must not bring the paid fee back.
    type Change = 'collected' | 'requested' | 'updated' | 'none';
    const cases: [Change, boolean][] = [
      ['none', true],
      ['collected', false],
      ['requested', false],
      ['updated', false],
    ];
    for (const [change, kept] of cases) {
      const freshness = new QueueFreshness();
      const stillNews = freshness.pollStarted();
      if (change !== 'none') freshness.pushed();
      expect([change, stillNews()]).toEqual([change, kept]);
      // A poll that starts after the change is news again.
      expect(freshness.pollStarted()()).toBe(true);
    }
  });
});

describe('display rules', () => {
  it.each([
    ['Rohan Mehta', 'Dr. Rohan Mehta'],
    ['Dr. Rohan Mehta', 'Dr. Rohan Mehta'],
    ['dr rohan', 'Dr. Rohan'],
    ['DR.  Iyer', 'Dr. Iyer'],
  ])('names the doctor %s as %s', (name, shown) => expect(doctorLine(name)).toBe(shown));

  it('lists only paid and waived entries, a waiver badged "Waived"', () => {
    const summary = {
      payments: [
        { id: '1', paymentStatus: 'paid', paymentMethod: 'upi' },
        { id: '2', paymentStatus: 'pending' },
        { id: '3', paymentStatus: 'waived', paymentMethod: 'free_waived' },
        { id: '4', paymentStatus: 'refunded', paymentMethod: 'cash' },
      ],
    } as DaySummary;
    expect(settledPayments(summary).map((p) => [p.id, revenueBadge(p)])).toEqual([
      ['1', 'UPI'],
      ['3', 'Waived'],
    ]);
  });
});
