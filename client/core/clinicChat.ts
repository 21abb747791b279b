// The clinic chat's message bookkeeping, kept apart from the window so every arrival order can
// be tested: the same message may come by event, by poll and as the send answer.

export interface ClinicChatMessage {
  id: string;
  senderId: string;
  senderName: string;
  senderRole: string;
  message: string;
  sentAt: string;
  seenBy: string[];
  _optimistic?: boolean;
}

export type ChatSide = 'staff' | 'doctor';

export const CHAT_POLL_MS = 5000;
export const CHAT_PRESENCE_MS = 20000;
export const CHAT_TYPING_SWEEP_MS = 2000;
export const CHAT_TYPING_TTL_MS = 4000;
export const CHAT_TYPING_OFF_MS = 3000;
export const CHAT_TYPING_RESEND_MS = 2000;
const DAY_MS = 86_400_000;

export function otherSideRoles(side: ChatSide): readonly string[] {
  return side === 'staff' ? ['staff'] : ['doctor', 'admin'];
}

export function chatTitle(side: ChatSide): string {
  return side === 'staff' ? 'Chat with Staff' : 'Chat with Doctor';
}

export function quickReplies(side: ChatSide): readonly string[] {
  return side === 'staff'
    ? ['Send next patient', 'Need assistance', 'Patient is waiting', 'Take a break']
    : ['On my way', 'Patient sent', 'Will do', 'Queue is empty'];
}

export type MessageMap = ReadonlyMap<string, ClinicChatMessage>;

/** Stores one message by id: a confirmed copy replaces a local one, and `seenBy` never shrinks. */
export function storeMessage(map: MessageMap, incoming: ClinicChatMessage): Map<string, ClinicChatMessage> {
  const next = new Map(map);
  const stored = map.get(incoming.id);
  if (!stored || stored._optimistic) {
    next.set(incoming.id, incoming);
  } else if (incoming.seenBy.length > stored.seenBy.length) {
    next.set(incoming.id, { ...stored, seenBy: incoming.seenBy });
  }
  return next;
}

export function storeAll(map: MessageMap, incoming: readonly ClinicChatMessage[]): Map<string, ClinicChatMessage> {
  let next = new Map(map);
  for (const m of incoming) next = storeMessage(next, m);
  return next;
}

export function sortedMessages(map: MessageMap): ClinicChatMessage[] {
  return [...map.values()].sort((a, b) => Date.parse(a.sentAt) - Date.parse(b.sentAt));
}

/**
 * Where the next poll starts: the latest confirmed message. A local message is stamped by this
 * machine's clock, which may run ahead of the service; starting from it would skip what others
 * sent just before while the hub is down.
 */
export function pollSince(map: MessageMap, now: number): string {
  let latest = -Infinity;
  for (const m of map.values()) {
    if (m._optimistic) continue;
    const t = Date.parse(m.sentAt);
    if (t > latest) latest = t;
  }
  return new Date(Number.isFinite(latest) ? latest : now - DAY_MS).toISOString();
}

/** The faded copy shown until the service confirms the message. */
export function localMessage(sender: { id: string; name: string; role: string }, text: string): ClinicChatMessage {
  const now = Date.now();
  return {
    id: `opt-${now}-${Math.random()}`,
    senderId: sender.id,
    senderName: sender.name,
    senderRole: sender.role,
    message: text,
    sentAt: new Date(now).toISOString(),
    seenBy: [sender.id],
    _optimistic: true,
  };
}

/** Adds `userId` to `seenBy` of the listed messages that lack it. */
export function markSeen(map: MessageMap, userId: string, ids: readonly string[]): Map<string, ClinicChatMessage> {
  const next = new Map(map);
  for (const id of ids) {
    const m = next.get(id);
    if (m && !m.seenBy.includes(userId)) next.set(id, { ...m, seenBy: [...m.seenBy, userId] });
  }
  return next;
}

/** Confirmed messages of others this user has not seen yet. */
export function unseenIds(map: MessageMap, userId: string): string[] {
  const out: string[] = [];
  for (const m of map.values()) if (!m._optimistic && m.senderId !== userId && !m.seenBy.includes(userId)) out.push(m.id);
  return out;
}

/**
 * Remembers which incoming messages have been announced (chime, unread count, notice), so a
 * message that arrives by event and again by poll is announced once, whichever comes first.
 */
export class ChatAnnouncements {
  private readonly announced = new Set<string>();

  constructor(private readonly userId: string) {}

  /** Marks messages as known without announcing them (the first load, own messages). */
  know(messages: readonly ClinicChatMessage[]): void {
    for (const m of messages) this.announced.add(m.id);
  }

  /** Others' messages among `messages` not announced before; they count as announced now. */
  fresh(messages: readonly ClinicChatMessage[]): ClinicChatMessage[] {
    const out: ClinicChatMessage[] = [];
    for (const m of messages) {
      if (this.announced.has(m.id)) continue;
      this.announced.add(m.id);
      if (m.senderId !== this.userId) out.push(m);
    }
    return out;
  }
}

/** First names of the other side's typists, for the header. */
export function typingLine(entries: readonly { userName: string; senderRole: string }[], side: ChatSide): string | null {
  const roles = otherSideRoles(side);
  const names = entries.filter((e) => roles.includes(e.senderRole)).map((e) => e.userName.split(' ')[0]);
  return names.length ? `${names.join(', ')} typing...` : null;
}

/** The unread badge's text. */
export function unreadText(n: number): string {
  return n > 99 ? '99+' : String(n);
}

/** "Today", "Yesterday" or "5 Mar" for the day separator. */
export function dayLabel(at: Date, now: Date): string {
  const day = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const diff = Math.round((day(now) - day(at)) / DAY_MS);
  if (diff === 0) return 'Today';
  if (diff === 1) return 'Yesterday';
  return new Intl.DateTimeFormat('en-IN', { day: 'numeric', month: 'short' }).format(at);
}
