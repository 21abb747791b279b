import { describe, expect, it } from 'vitest';
import { newestOnly } from './platformUsers';
import { pageButtons, showingText, ticketAge, transitions } from './supportTickets';

const NOW = Date.parse('2027-01-15T12:00:00Z');
const ago = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString();

describe('the ticket list', () => {
  it.each([
    [5, 10, [1, '...', 4, 5, 6, '...', 10]],
    [2, 10, [1, 2, 3, '...', 10]],
    [1, 10, [1, 2, '...', 10]],
    [10, 10, [1, '...', 9, 10]],
    [1, 2, [1, 2]],
    [3, 4, [1, 2, 3, 4]],
  ])('page %i of %i shows %j', (current, total, buttons) => {
    expect(pageButtons(current, total)).toEqual(buttons);
  });

  it('says which rows it shows', () => {
    expect(showingText(3, 31)).toBe('Showing 31--31 of 31 tickets');
    expect(showingText(1, 31)).toBe('Showing 1--15 of 31 tickets');
  });

  it.each([
    [30, 'open', '30m', 'fresh'],
    [23 * 60 + 40, 'open', '24h', 'slow'],
    [3 * 60, 'in-progress', '3h', 'fresh'],
    [5 * 60, 'open', '5h', 'slow'],
    [25 * 60, 'open', '1d', 'late'],
    [3 * 24 * 60, 'resolved', '3d', 'none'],
    [3 * 24 * 60, 'closed', '3d', 'none'],
  ])('a ticket %i minutes old and %s reads %s (%s)', (minutes, status, label, tone) => {
    expect(ticketAge(ago(minutes), status, NOW)).toEqual({ label, tone });
  });
});

describe('the detail view', () => {
  it.each([
    [{ status: 'open', assignedTo: null }, ['Assign to Me', 'In Progress', 'Resolve', 'Close']],
    [{ status: 'closed', assignedTo: 'u1' }, ['In Progress', 'Resolve', 'Reopen']],
    [{ status: 'in-progress', assignedTo: 'u1' }, ['Resolve', 'Close']],
    [{ status: 'resolved', assignedTo: 'u1' }, ['In Progress', 'Close']],
  ] as const)('%j offers %j', (ticket, labels) => {
    expect(transitions(ticket).map((t) => t.label)).toEqual(labels);
  });
});

describe('list answers', () => {
  it('drops the answer for a filter that is no longer current, even when it arrives last', async () => {
    const pending = new Map<string, (v: string) => void>();
    const shown: string[] = [];
    const load = newestOnly(
      (filter: string) => new Promise<string>((resolve) => pending.set(filter, () => resolve(`page of ${filter}`))),
      (page) => shown.push(page),
    );
    const first = load(undefined, 'open');
    const second = load(undefined, 'closed');
    pending.get('closed')!('');
    await second;
    pending.get('open')!('');
    await first;
    expect(shown).toEqual(['page of closed']);
  });
});
