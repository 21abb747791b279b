import { LoaderCircle, MessageSquare, Monitor, Send, UserRound } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { api } from '../../core/apiClient';
import { notices } from '../../core/notices';

export interface PresenceEntry {
  role: string;
  name: string;
}

export const QUICK_MESSAGES = [
  'Send next patient in',
  'Come to my room please',
  'Bring patient file',
  'Need assistance',
  'Clear the waiting area',
  "Call patient's family member",
] as const;

const MESSAGE_LIMIT = 200;

function Dot({ online }: { online: boolean }) {
  if (!online) return <span className="h-2 w-2 rounded-full bg-muted-foreground/50" aria-hidden="true" />;
  return (
    <span className="relative flex h-2 w-2" aria-hidden="true">
      <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-success opacity-70" />
      <span className="relative inline-flex h-2 w-2 rounded-full bg-success" />
    </span>
  );
}

const chipClass = (online: boolean) =>
  `inline-flex items-center gap-2 rounded-full border px-3 py-1 text-xs font-medium ${
    online ? 'border-success/30 bg-success-light text-success' : 'border-border bg-muted text-muted-foreground'
  }`;

/** Who of the front desk and the kiosk is online, and short messages to the front desk. */
export function PresenceBar({ presence }: { presence: PresenceEntry[] }) {
  const staff = presence.filter((p) => p.role === 'staff');
  const kioskOnline = presence.some((p) => p.role === 'kiosk');
  const staffOnline = staff.length > 0;
  const [openWanted, setOpen] = useState(false);
  // The staff chip only offers messages while someone is there to read them.
  const open = openWanted && staffOnline;
  const [custom, setCustom] = useState('');
  const [sending, setSending] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);


  const send = async (message: string) => {
    const text = message.trim();
    if (!text || sending) return;
    setSending(true);
    try {
      await api.post('/chat/messages', { message: text });
      notices.success('Message sent to staff');
      setCustom('');
      setOpen(false);
    } catch {
      notices.error('Failed to send message');
    } finally {
      setSending(false);
    }
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void send(custom);
    }
  };

  const staffLabel = staffOnline ? `Staff (${staff.map((s) => s.name).join(', ')})` : 'Staff';
  return (
    <div className="flex flex-wrap items-center gap-2" aria-label="Clinic presence" role="group">
      <div ref={box} className="relative">
        {staffOnline ? (
          <button type="button" onClick={() => setOpen((o) => !o)} aria-expanded={open} aria-haspopup="dialog" className={`${chipClass(true)} hover:bg-success/15`}>
            <Dot online />
            <UserRound className="h-3.5 w-3.5" aria-hidden="true" />
            {staffLabel}
            <MessageSquare className="h-3.5 w-3.5" aria-label="Message staff" />
          </button>
        ) : (
          <span className={chipClass(false)}>
            <Dot online={false} />
            <UserRound className="h-3.5 w-3.5" aria-hidden="true" />
            Staff
            <span>Offline</span>
          </span>
        )}
        {open && (
          <div role="dialog" aria-label="Message staff" className="absolute left-0 top-full z-30 mt-2 w-72 rounded-xl border bg-popover p-3 text-popover-foreground shadow-lg">
            <p className="mb-2 text-sm font-semibold">Message {staff[0]?.name || 'Staff'}</p>
            <div className="grid gap-1">
              {QUICK_MESSAGES.map((m) => (
                <button
                  key={m}
                  type="button"
                  disabled={sending}
                  onClick={() => void send(m)}
                  className="rounded-lg px-2.5 py-1.5 text-left text-sm hover:bg-muted disabled:opacity-60"
                >
                  {m}
                </button>
              ))}
            </div>
            <div className="mt-2 flex gap-1.5 border-t pt-2">
              <input
                value={custom}
                maxLength={MESSAGE_LIMIT}
                onChange={(e) => setCustom(e.target.value.slice(0, MESSAGE_LIMIT))}
                onKeyDown={onKey}
                placeholder="Custom message..."
                aria-label="Custom message"
                className="h-9 min-w-0 flex-1 rounded-lg border border-input bg-white px-2.5 text-sm outline-none focus:border-primary"
              />
              <button
                type="button"
                onClick={() => void send(custom)}
                disabled={sending || !custom.trim()}
                aria-label="Send message"
                className="inline-flex h-9 w-9 items-center justify-center rounded-lg bg-primary text-primary-foreground disabled:opacity-60"
              >
                {sending ? <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Send className="h-4 w-4" aria-hidden="true" />}
              </button>
            </div>
          </div>
        )}
      </div>
      <span className={chipClass(kioskOnline)}>
        <Dot online={kioskOnline} />
        <Monitor className="h-3.5 w-3.5" aria-hidden="true" />
        Kiosk
        {!kioskOnline && <span>Offline</span>}
      </span>
    </div>
  );
}
