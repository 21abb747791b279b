// The clinic user's way to write to Halvora support: a new ticket, and their tickets with the
// conversation of each. Loaded only when the user opens it.
import { ArrowLeft, LifeBuoy } from 'lucide-react';
import { useCallback, useEffect, useId, useState, type FormEvent } from 'react';
import { api, errorText } from './apiClient';
import { Dialog, ErrorAlert, Field, inputClass, primaryButtonClass, secondaryButtonClass } from './ui';

interface Message {
  id: string;
  senderName: string;
  senderRole: string;
  text: string;
  sentAt: string;
}
interface Ticket {
  id: string;
  subject: string;
  category: string;
  status: string;
  createdAt: string;
  messages: Message[];
}

const CATEGORIES = [
  { value: 'bug', label: 'Something is not working' },
  { value: 'complaint', label: 'Complaint' },
  { value: 'feedback', label: 'Feedback' },
  { value: 'feature-request', label: 'Feature request' },
  { value: 'general', label: 'General question' },
];
const stamp = new Intl.DateTimeFormat('en-IN', { dateStyle: 'short', timeStyle: 'short' });
const EMPTY = { subject: '', category: 'general', message: '' };

export default function ContactSupportDialog({ onClose }: { onClose: () => void }) {
  const titleId = useId();
  const [tab, setTab] = useState<'new' | 'mine'>('new');
  const [form, setForm] = useState(EMPTY);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [sent, setSent] = useState('');
  const [tickets, setTickets] = useState<Ticket[] | null>(null);
  const [listError, setListError] = useState('');
  const [open, setOpen] = useState<Ticket | null>(null);
  const [reply, setReply] = useState('');

  const loadMine = useCallback(() => {
    api.get<Ticket[]>('/support/tickets').then(
      ({ data }) => {
        setTickets(Array.isArray(data) ? data : []);
        setListError('');
      },
      (err: unknown) => setListError(errorText(err, 'Your tickets could not be loaded')),
    );
  }, []);
  useEffect(() => {
    if (tab === 'mine') loadMine();
  }, [tab, loadMine]);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError('');
    api.post<Ticket>('/support/tickets', form).then(
      () => {
        setBusy(false);
        setForm(EMPTY);
        setSent('Your ticket has been sent. Our support team will reply here.');
      },
      (err: unknown) => {
        setBusy(false);
        setError(errorText(err, 'Your ticket could not be sent'));
      },
    );
  };

  const sendReply = (e: FormEvent) => {
    e.preventDefault();
    if (!open || !reply.trim()) return;
    setBusy(true);
    setError('');
    api.post<Ticket>(`/support/tickets/${encodeURIComponent(open.id)}/messages`, { text: reply }).then(
      ({ data }) => {
        setBusy(false);
        setReply('');
        setOpen(data);
        loadMine();
      },
      (err: unknown) => {
        setBusy(false);
        setError(errorText(err, 'Your reply could not be sent'));
      },
    );
  };

  const tabButton = (value: 'new' | 'mine', label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === value}
      className={`-mb-px border-b-2 px-3 py-2 text-sm font-medium ${tab === value ? 'border-primary text-primary' : 'border-transparent text-muted-foreground'}`}
      onClick={() => {
        setTab(value);
        setOpen(null);
        setError('');
        setSent('');
      }}
    >
      {label}
    </button>
  );

  return (
    <Dialog titleId={titleId} onClose={onClose} className="max-w-xl">
      <h2 id={titleId} className="flex items-center gap-2 font-heading text-lg font-semibold">
        <LifeBuoy className="h-5 w-5 text-primary" aria-hidden="true" /> Contact Support
      </h2>
      <div role="tablist" aria-label="Support" className="flex gap-1 border-b">
        {tabButton('new', 'New ticket')}
        {tabButton('mine', 'My tickets')}
      </div>
      {tab === 'new' ? (
        <form className="space-y-4" onSubmit={submit}>
          {sent && (
            <p role="status" className="rounded-lg border border-emerald-200 bg-emerald-50 px-3.5 py-3 text-sm text-emerald-800">
              {sent}
            </p>
          )}
          {error && <ErrorAlert>{error}</ErrorAlert>}
          <Field id="support-subject" label="Subject">
            <input id="support-subject" required maxLength={200} className={inputClass} value={form.subject} onChange={(e) => setForm({ ...form, subject: e.target.value })} />
          </Field>
          <Field id="support-category" label="Category">
            <select id="support-category" className={inputClass} value={form.category} onChange={(e) => setForm({ ...form, category: e.target.value })}>
              {CATEGORIES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </select>
          </Field>
          <Field id="support-message" label="Message">
            <textarea
              id="support-message"
              required
              maxLength={5000}
              rows={5}
              className={`${inputClass} h-auto py-2`}
              value={form.message}
              onChange={(e) => setForm({ ...form, message: e.target.value })}
            />
          </Field>
          <button type="submit" className={primaryButtonClass} disabled={busy || !form.subject.trim() || !form.message.trim()}>
            {busy ? 'Sending...' : 'Send Ticket'}
          </button>
        </form>
      ) : open ? (
        <div className="space-y-3">
          <button type="button" className={`${secondaryButtonClass} h-9`} onClick={() => setOpen(null)}>
            <ArrowLeft className="h-4 w-4" aria-hidden="true" /> My tickets
          </button>
          <h3 className="font-semibold">{open.subject}</h3>
          <div className="max-h-80 space-y-2 overflow-y-auto">
            {open.messages.map((m) => {
              const desk = m.senderRole === 'support' || m.senderRole === 'superadmin';
              return (
                <div key={m.id} className={`flex ${desk ? 'justify-start' : 'justify-end'}`}>
                  <div className={`max-w-[85%] rounded-2xl px-3.5 py-2 text-sm ${desk ? 'bg-secondary' : 'bg-primary text-primary-foreground'}`}>
                    <p className="text-xs font-semibold opacity-90">{desk ? `${m.senderName} (Halvora support)` : m.senderName}</p>
                    <p className="mt-1 whitespace-pre-wrap break-words">{m.text}</p>
                    <p className="mt-1 text-[11px] opacity-75">{stamp.format(new Date(m.sentAt))}</p>
                  </div>
                </div>
              );
            })}
          </div>
          {error && <ErrorAlert>{error}</ErrorAlert>}
          {open.status === 'closed' ? (
            <p className="text-sm text-muted-foreground">This ticket is closed.</p>
          ) : (
            <form className="flex gap-2" onSubmit={sendReply}>
              <input aria-label="Your reply" className={inputClass} placeholder="Type your reply..." value={reply} onChange={(e) => setReply(e.target.value)} />
              <button type="submit" className={primaryButtonClass} disabled={busy || !reply.trim()}>
                Send
              </button>
            </form>
          )}
        </div>
      ) : (
        <div className="space-y-2">
          {listError && <ErrorAlert>{listError}</ErrorAlert>}
          {tickets === null ? (
            <p role="status" className="text-sm text-muted-foreground">
              Loading...
            </p>
          ) : tickets.length === 0 ? (
            <p className="text-sm text-muted-foreground">You have not raised any tickets yet.</p>
          ) : (
            <ul className="max-h-96 space-y-2 overflow-y-auto" aria-label="My tickets">
              {tickets.map((t) => (
                <li key={t.id}>
                  <button type="button" className="w-full rounded-lg border p-3 text-left hover:bg-secondary" onClick={() => setOpen(t)}>
                    <span className="flex items-center justify-between gap-2">
                      <span className="font-medium">{t.subject}</span>
                      <span className="rounded-full bg-secondary px-2 py-0.5 text-xs">{t.status}</span>
                    </span>
                    <span className="text-xs text-muted-foreground">
                      {t.messages.length} {t.messages.length === 1 ? 'message' : 'messages'} · {stamp.format(new Date(t.createdAt))}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </Dialog>
  );
}
