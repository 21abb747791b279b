import { Check, CheckCheck, LoaderCircle, MessageCircle, Send, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { api } from './apiClient';
import {
  CHAT_POLL_MS,
  CHAT_PRESENCE_MS,
  CHAT_TYPING_OFF_MS,
  CHAT_TYPING_RESEND_MS,
  CHAT_TYPING_SWEEP_MS,
  CHAT_TYPING_TTL_MS,
  ChatAnnouncements,
  chatTitle,
  dayLabel,
  localMessage,
  markSeen,
  otherSideRoles,
  pollSince,
  quickReplies,
  sortedMessages,
  storeAll,
  storeMessage,
  typingLine,
  unreadText,
  unseenIds,
  type ChatSide,
  type ClinicChatMessage,
  type MessageMap,
} from './clinicChat';
import { notices } from './notices';
import { useRealtime, useRealtimeEvent } from './RealtimeProvider';
import { useSession } from './session';
import { playTone } from './tone';

const MAX_LENGTH = 500;

/** Two overlapping sine tones: 880 Hz, then 1100 Hz 0.12 s later. */
export function playChime(): void {
  playTone(880, 0.25, 0.3, 0.01);
  playTone(1100, 0.28, 0.25, 0.01, 0.12);
}

interface TypingEntry {
  userId: string;
  userName: string;
  senderRole: string;
  expiresAt: number;
}

const timeFormat = new Intl.DateTimeFormat('en-IN', { hour: '2-digit', minute: '2-digit', hour12: false });

/** The floating chat between a clinic's doctors and its front desk. */
export function ClinicChat({ otherSide }: { otherSide: ChatSide }) {
  const { user } = useSession();
  const me = user?.id ?? '';
  const { isConnected } = useRealtime();
  const [map, setMap] = useState<MessageMap>(() => new Map());
  const mapRef = useRef<MessageMap>(map);
  const [loaded, setLoaded] = useState(false);
  const [open, setOpen] = useState(false);
  const openRef = useRef(open);
  const [input, setInput] = useState('');
  const [sending, setSending] = useState(false);
  const sendingRef = useRef(false);
  const [unread, setUnread] = useState(0);
  const [typing, setTyping] = useState<TypingEntry[]>([]);
  const [presence, setPresence] = useState<{ role: string }[]>([]);
  const lastTypingSent = useRef(0);
  const typingOffTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const announcements = useMemo(() => new ChatAnnouncements(me), [me]);
  const panelRef = useRef<HTMLDivElement>(null);
  const toggleRef = useRef<HTMLButtonElement>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const endRef = useRef<HTMLDivElement>(null);

  const update = useCallback((change: (m: MessageMap) => MessageMap) => {
    mapRef.current = change(mapRef.current);
    setMap(mapRef.current);
  }, []);

  useEffect(() => {
    openRef.current = open;
  }, [open]);

  // First load.
  useEffect(() => {
    if (!me) return;
    let live = true;
    api
      .get<ClinicChatMessage[]>('/chat/messages', { query: { limit: 100 } })
      .then(({ data }) => {
        if (!live || !Array.isArray(data)) return;
        announcements.know(data);
        update((m) => storeAll(m, data));
      })
      .catch(() => undefined)
      .finally(() => live && setLoaded(true));
    api
      .get<{ count?: number }>('/chat/unseen-count')
      .then(({ data }) => {
        if (live && !openRef.current && typeof data?.count === 'number' && data.count > 0) setUnread(data.count);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [me, announcements, update]);

  // Polling, the safety net under the hub.
  useEffect(() => {
    if (!me) return;
    const timer = setInterval(() => {
      api
        .get<ClinicChatMessage[]>('/chat/messages', { query: { since: pollSince(mapRef.current, Date.now()), limit: 50 } })
        .then(({ data }) => {
          if (!Array.isArray(data)) return;
          const added = data.filter((m) => !mapRef.current.has(m.id));
          if (added.length === 0) return;
          update((m) => storeAll(m, added));
          if (announcements.fresh(added).length > 0 && !openRef.current) {
            playChime();
            setUnread((n) => n + 1);
          }
        })
        .catch(() => undefined);
    }, CHAT_POLL_MS);
    return () => clearInterval(timer);
  }, [me, announcements, update]);

  // Presence.
  useEffect(() => {
    if (!me) return;
    const load = () =>
      api
        .get<{ role: string }[]>('/clinic/presence')
        .then(({ data }) => Array.isArray(data) && setPresence(data))
        .catch(() => undefined);
    void load();
    const timer = setInterval(() => void load(), CHAT_PRESENCE_MS);
    return () => clearInterval(timer);
  }, [me]);

  // Typing entries expire unless refreshed.
  useEffect(() => {
    const timer = setInterval(() => {
      const now = Date.now();
      setTyping((list) => (list.some((e) => e.expiresAt <= now) ? list.filter((e) => e.expiresAt > now) : list));
    }, CHAT_TYPING_SWEEP_MS);
    return () => clearInterval(timer);
  }, []);

  useRealtimeEvent('chatMessage', (payload) => {
    const m = payload as ClinicChatMessage;
    if (!m || typeof m.id !== 'string') return;
    update((map) => storeMessage(map, m));
    if (m.senderId === me || announcements.fresh([m]).length === 0) return;
    playChime();
    if (!openRef.current) {
      setUnread((n) => n + 1);
      notices(`${m.senderName}: ${m.message}`, { duration: 5000 });
    }
  });

  useRealtimeEvent('chatTyping', (payload) => {
    const p = payload as { userId?: string; userName?: string; senderRole?: string; typing?: boolean };
    if (!p || typeof p.userId !== 'string' || p.userId === me) return;
    setTyping((list) => {
      const rest = list.filter((e) => e.userId !== p.userId);
      return p.typing
        ? [...rest, { userId: p.userId!, userName: p.userName ?? '', senderRole: p.senderRole ?? '', expiresAt: Date.now() + CHAT_TYPING_TTL_MS }]
        : rest;
    });
  });

  useRealtimeEvent('chatSeen', (payload) => {
    const p = payload as { userId?: string; messageIds?: string[] };
    if (!p || typeof p.userId !== 'string' || !Array.isArray(p.messageIds)) return;
    update((m) => markSeen(m, p.userId!, p.messageIds!));
  });

  // While open, others' confirmed messages are reported seen as they arrive.
  useEffect(() => {
    if (!open || !me) return;
    const ids = unseenIds(map, me);
    if (ids.length > 0) {
      void api.post('/chat/seen', { messageIds: ids }).catch(() => undefined);
      update((m) => markSeen(m, me, ids));
    }
    endRef.current?.scrollIntoView?.({ block: 'end' });
  }, [open, map, me, update]);

  // A click outside the window closes it.
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (panelRef.current?.contains(target) || toggleRef.current?.contains(target)) return;
      setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const sendTyping = useCallback((on: boolean) => {
    if (on) lastTypingSent.current = Date.now();
    void api.post('/chat/typing', { typing: on }).catch(() => undefined);
  }, []);

  const typingOff = useCallback(() => {
    clearTimeout(typingOffTimer.current);
    typingOffTimer.current = undefined;
    sendTyping(false);
  }, [sendTyping]);

  useEffect(() => () => clearTimeout(typingOffTimer.current), []);

  const onInput = (text: string) => {
    setInput(text);
    if (text.trim() === '') {
      typingOff();
      return;
    }
    if (Date.now() - lastTypingSent.current >= CHAT_TYPING_RESEND_MS) sendTyping(true);
    clearTimeout(typingOffTimer.current);
    typingOffTimer.current = setTimeout(typingOff, CHAT_TYPING_OFF_MS);
  };

  const send = async (raw: string) => {
    const text = raw.trim();
    if (!text || sendingRef.current || !user) return;
    sendingRef.current = true;
    setSending(true);
    setInput('');
    typingOff();
    const local = localMessage({ id: me, name: user.name ?? '', role: user.role }, text);
    update((m) => storeMessage(m, local));
    const withoutLocal = (m: MessageMap) => {
      const next = new Map(m);
      next.delete(local.id);
      return next;
    };
    try {
      const { data } = await api.post<ClinicChatMessage>('/chat/messages', { message: text });
      announcements.know([data]);
      update((m) => storeMessage(withoutLocal(m), data));
    } catch {
      update(withoutLocal);
      notices.error('Failed to send message');
    } finally {
      sendingRef.current = false;
      setSending(false);
      setTimeout(() => inputRef.current?.focus(), 0);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send(input);
    }
  };

  // Grow the text area with its content up to 80 pixels.
  useEffect(() => {
    const el = inputRef.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, 80)}px`;
  }, [input, open]);

  const roles = otherSideRoles(otherSide);
  const online = presence.filter((p) => roles.includes(p.role)).length;
  const typingText = typingLine(typing, otherSide);
  const status = typingText ?? (online > 0 ? `${online} online` : 'Offline');
  const othersTyping = typingText !== null;
  const list = sortedMessages(map);
  const now = new Date();

  return (
    <div data-widget="clinic-chat">
      <button
        ref={toggleRef}
        type="button"
        onClick={() => {
          // Opening reads everything; while open nothing is counted as unread.
          setUnread(0);
          setOpen((o) => !o);
        }}
        aria-label={open ? 'Close chat' : chatTitle(otherSide)}
        aria-expanded={open}
        className="fixed bottom-6 right-6 z-40 flex h-14 w-14 items-center justify-center rounded-full bg-primary text-primary-foreground shadow-lg hover:bg-primary/90"
      >
        {open ? <X className="h-6 w-6" aria-hidden="true" /> : <MessageCircle className="h-6 w-6" aria-hidden="true" />}
        {!open && unread > 0 && (
          <span data-testid="chat-unread" className="absolute -right-1 -top-1 min-w-5 rounded-full bg-red-600 px-1.5 text-center text-xs font-bold leading-5 text-white">
            {unreadText(unread)}
          </span>
        )}
      </button>

      {open && (
        <div
          ref={panelRef}
          role="dialog"
          aria-label={chatTitle(otherSide)}
          className="fixed bottom-24 right-6 z-40 flex w-[calc(100vw-3rem)] flex-col overflow-hidden rounded-2xl border bg-white shadow-2xl sm:w-96"
          style={{ height: 'min(520px, calc(100vh - 128px))' }}
        >
          <header className="flex items-center gap-3 border-b bg-primary px-4 py-3 text-primary-foreground">
            <span className="relative">
              <MessageCircle className="h-5 w-5" aria-hidden="true" />
              {online > 0 && <span className="absolute -right-0.5 -top-0.5 h-2.5 w-2.5 rounded-full bg-green-400 ring-2 ring-primary" aria-hidden="true" />}
            </span>
            <div className="min-w-0 flex-1">
              <p className="font-semibold">{chatTitle(otherSide)}</p>
              <p data-testid="chat-status" className="truncate text-xs opacity-90">
                {status}
              </p>
            </div>
            {!isConnected && <span className="rounded-full bg-white/20 px-2 py-0.5 text-[11px] font-semibold">Polling</span>}
            <button type="button" onClick={() => setOpen(false)} aria-label="Close chat window" className="rounded p-1 hover:bg-white/20">
              <X className="h-4 w-4" aria-hidden="true" />
            </button>
          </header>

          <div className="flex-1 space-y-2 overflow-y-auto bg-slate-50 px-3 py-3" aria-live="polite">
            {!loaded ? (
              <div className="flex h-full items-center justify-center" aria-label="Loading messages">
                <LoaderCircle className="h-6 w-6 animate-spin text-muted-foreground" aria-hidden="true" />
              </div>
            ) : list.length === 0 ? (
              <div className="flex h-full flex-col items-center justify-center text-center text-sm text-muted-foreground">
                <p className="font-medium">No messages yet</p>
                <p>Start a conversation!</p>
              </div>
            ) : (
              list.map((m, i) => {
                const at = new Date(m.sentAt);
                const label = dayLabel(at, now);
                const showDay = i === 0 || dayLabel(new Date(list[i - 1].sentAt), now) !== label;
                const own = m.senderId === me;
                const seenByOthers = m.seenBy.some((id) => id !== m.senderId);
                return (
                  <div key={m.id}>
                    {showDay && <p className="my-2 text-center text-[11px] font-medium text-muted-foreground">{label}</p>}
                    <div className={`flex ${own ? 'justify-end' : 'justify-start'}`}>
                      <div
                        data-testid="chat-message"
                        data-own={own ? 'true' : 'false'}
                        className={`max-w-[80%] rounded-2xl px-3 py-2 text-sm ${
                          own ? `bg-primary text-primary-foreground ${m._optimistic ? 'opacity-60' : ''}` : 'border bg-white text-foreground'
                        }`}
                      >
                        {!own && <p className="mb-0.5 text-xs font-semibold text-primary">{m.senderName}</p>}
                        <p className="whitespace-pre-wrap break-words">{m.message}</p>
                        <p className={`mt-0.5 flex items-center justify-end gap-1 text-[10px] ${own ? 'opacity-80' : 'text-muted-foreground'}`}>
                          {timeFormat.format(at)}
                          {own &&
                            !m._optimistic &&
                            (seenByOthers ? (
                              <CheckCheck className="h-3 w-3" aria-label="Seen" data-testid="chat-seen" />
                            ) : (
                              <Check className="h-3 w-3" aria-label="Sent" data-testid="chat-sent" />
                            ))}
                        </p>
                      </div>
                    </div>
                  </div>
                );
              })
            )}
            {othersTyping && (
              <div className="flex justify-start" data-testid="chat-typing">
                <div className="flex gap-1 rounded-2xl border bg-white px-3 py-2.5" aria-label="Typing">
                  {[0, 150, 300].map((d) => (
                    <span key={d} className="h-1.5 w-1.5 animate-bounce rounded-full bg-slate-400" style={{ animationDelay: `${d}ms` }} />
                  ))}
                </div>
              </div>
            )}
            <div ref={endRef} />
          </div>

          <div className="border-t bg-white p-3">
            {input.trim() === '' && (
              <div className="mb-2 flex flex-wrap gap-1.5">
                {quickReplies(otherSide).map((q) => (
                  <button
                    key={q}
                    type="button"
                    onClick={() => void send(q)}
                    disabled={sending}
                    className="rounded-full border bg-slate-50 px-2.5 py-1 text-xs font-medium text-foreground hover:bg-muted disabled:opacity-60"
                  >
                    {q}
                  </button>
                ))}
              </div>
            )}
            <div className="flex items-end gap-2">
              <textarea
                ref={inputRef}
                rows={1}
                value={input}
                maxLength={MAX_LENGTH}
                disabled={sending}
                placeholder="Type a message..."
                aria-label="Message"
                onChange={(e) => onInput(e.target.value)}
                onKeyDown={onKeyDown}
                className="max-h-20 min-h-9 flex-1 resize-none rounded-lg border px-3 py-2 text-sm outline-none focus:ring-2 focus:ring-primary/40 disabled:opacity-60"
              />
              <button
                type="button"
                onClick={() => void send(input)}
                disabled={sending || input.trim() === ''}
                aria-label="Send message"
                className="flex h-9 w-9 items-center justify-center rounded-lg bg-primary text-primary-foreground hover:bg-primary/90 disabled:opacity-50"
              >
                <Send className="h-4 w-4" aria-hidden="true" />
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
