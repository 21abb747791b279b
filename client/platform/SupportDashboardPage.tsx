import { ArrowLeft, Bug, ChevronLeft, ChevronRight, Frown, Lightbulb, MessageCircleQuestion, RefreshCw, Search, Sparkles, ThumbsUp } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { api } from '../core/apiClient';
import { useSession } from '../core/session';
import { Card, PageHeading, inputClass, primaryButtonClass, secondaryButtonClass } from '../core/ui';
import { newestOnly } from './platformUsers';
import {
  PAGE_SIZE,
  STATUSES,
  ageClass,
  categoryLabel,
  fromDesk,
  matchesSearch,
  pageButtons,
  showingText,
  statusButtonLabel,
  statusPill,
  ticketAge,
  transitions,
  type SupportTicket,
  type TicketCounts,
  type Transition,
} from './supportTickets';

const REFRESH_MS = 30_000;
const ICONS: Record<string, typeof Bug> = { bug: Bug, complaint: Frown, feedback: ThumbsUp, 'feature-request': Lightbulb, general: MessageCircleQuestion };
const dateFormat = new Intl.DateTimeFormat('en-IN', { dateStyle: 'medium' });
const stampFormat = new Intl.DateTimeFormat('en-IN', { dateStyle: 'short', timeStyle: 'short' });
const clockFormat = new Intl.DateTimeFormat('en-IN', { hour: '2-digit', minute: '2-digit', hour12: false });

export function CategoryIcon({ category }: { category: string }) {
  const Icon = ICONS[category] ?? MessageCircleQuestion;
  return <Icon className="h-4 w-4 shrink-0" aria-hidden="true" />;
}

function Pill({ status }: { status: string }) {
  return <span className={`inline-flex rounded-full px-2.5 py-0.5 text-xs font-semibold ${statusPill(status)}`}>{status}</span>;
}

interface ListAnswer {
  counts: TicketCounts;
  tickets: SupportTicket[];
  totalPages: number;
  total: number;
}

export default function SupportDashboardPage() {
  const { user } = useSession();
  const [counts, setCounts] = useState<TicketCounts | null>(null);
  const [list, setList] = useState<ListAnswer | null>(null);
  const [status, setStatus] = useState<string>('');
  const [page, setPage] = useState(1);
  const [search, setSearch] = useState('');
  const [loading, setLoading] = useState(false);
  const [loadedAt, setLoadedAt] = useState<Date | null>(null);
  const [ticket, setTicket] = useState<SupportTicket | null>(null);
  const [reply, setReply] = useState('');
  const [sending, setSending] = useState(false);
  const conversation = useRef<HTMLDivElement>(null);

  // Only the newest request's answer lands: an answer for a filter or page left meanwhile is
  // dropped, even when it arrives last.
  const load = useMemo(
    () =>
      newestOnly(
        async (s: string, p: number): Promise<ListAnswer> => {
          const [stats, tickets] = await Promise.all([
            api.get<TicketCounts>('/support/admin/stats'),
            api.get<{ tickets: SupportTicket[]; totalPages: number; total: number }>('/support/admin/tickets', {
              query: { ...(s ? { status: s } : {}), page: p, limit: PAGE_SIZE },
            }),
          ]);
          return { counts: stats.data, tickets: tickets.data.tickets ?? [], totalPages: tickets.data.totalPages ?? 0, total: tickets.data.total ?? 0 };
        },
        (answer) => {
          setCounts(answer.counts);
          setList(answer);
          setLoadedAt(new Date());
          setLoading(false);
        },
      ),
    [],
  );
  const visibleLoad = () => {
    setLoading(true);
    void load(() => setLoading(false), status, page);
  };

  // A load when the filter or page changes, and a silent one every 30 s, restarted with them.
  useEffect(() => {
    void load(() => setLoading(false), status, page);
    const timer = setInterval(() => void load(undefined, status, page), REFRESH_MS);
    return () => clearInterval(timer);
  }, [load, status, page]);

  const scrollToEnd = () =>
    setTimeout(() => {
      const box = conversation.current;
      if (box) box.scrollTop = box.scrollHeight;
    }, 100);

  const openTicket = (id: string) => {
    api.get<SupportTicket>(`/support/tickets/${encodeURIComponent(id)}`).then(
      ({ data }) => {
        setTicket(data);
        scrollToEnd();
      },
      () => undefined,
    );
  };

  const act = (t: Transition) => {
    if (!ticket || !user) return;
    const path = `/support/admin/tickets/${encodeURIComponent(ticket.id)}`;
    const call = t.action === 'assign' ? api.patch(`${path}/assign`, { assignedTo: user.id, assignedName: user.name }) : api.patch(`${path}/status`, { status: t.status });
    call.then(
      () => {
        setTicket((shown) =>
          shown && shown.id === ticket.id
            ? t.action === 'assign'
              ? { ...shown, assignedTo: user.id, assignedName: user.name, status: 'in-progress' }
              : { ...shown, status: t.status }
            : shown,
        );
        void load(undefined, status, page);
      },
      () => undefined,
    );
  };

  const sendReply = (e: FormEvent) => {
    e.preventDefault();
    if (!ticket || !reply.trim()) return;
    setSending(true);
    api.post(`/support/tickets/${encodeURIComponent(ticket.id)}/messages`, { text: reply }).then(
      () => {
        setReply('');
        setSending(false);
        openTicket(ticket.id);
      },
      () => setSending(false),
    );
  };

  if (ticket) {
    return (
      <div className="mx-auto max-w-5xl space-y-5">
        <button
          type="button"
          className={secondaryButtonClass}
          onClick={() => {
            setTicket(null);
            setReply('');
            visibleLoad();
          }}
        >
          <ArrowLeft className="h-4 w-4" aria-hidden="true" /> Back to Tickets
        </button>
        <Card title="Ticket Details">
          <div className="grid gap-3 text-sm sm:grid-cols-2">
            <div className="sm:col-span-2">
              <p className="text-xs font-medium uppercase tracking-wide text-muted-foreground">Subject</p>
              <p className="text-base font-semibold">{ticket.subject}</p>
            </div>
            <p className="flex items-center gap-2">
              <span className="text-muted-foreground">Category:</span> <CategoryIcon category={ticket.category} /> {categoryLabel(ticket.category)}
            </p>
            <p className="flex items-center gap-2">
              <span className="text-muted-foreground">Status:</span> <Pill status={ticket.status} />
            </p>
            <p>{ticket.orgName}</p>
            <p>
              {ticket.userName} ({ticket.userRole})
            </p>
            <p>
              <span className="text-muted-foreground">Email:</span> {ticket.userEmail}
            </p>
            <p>
              <span className="text-muted-foreground">Created:</span> {dateFormat.format(new Date(ticket.createdAt))}
            </p>
            {ticket.assignedName && (
              <p>
                <span className="text-muted-foreground">Assigned to:</span> {ticket.assignedName}
              </p>
            )}
          </div>
          <div className="mt-4 flex flex-wrap gap-2">
            {transitions(ticket).map((t) => (
              <button key={t.label} type="button" className={t.action === 'assign' ? primaryButtonClass : secondaryButtonClass} onClick={() => act(t)}>
                {t.label}
              </button>
            ))}
          </div>
        </Card>
        {ticket.aiSummary && (
          <section className="rounded-xl border border-violet-200 bg-violet-50 p-5" aria-labelledby="triage-title">
            <h2 id="triage-title" className="mb-3 flex items-center gap-2 font-heading text-lg font-semibold text-violet-900">
              <Sparkles className="h-5 w-5" aria-hidden="true" /> AI Triage Summary
            </h2>
            <div className="grid gap-4 text-sm text-violet-950 md:grid-cols-3">
              {(
                [
                  ['Summary', ticket.aiSummary.summary],
                  ['Root Cause Analysis', ticket.aiSummary.rca],
                  ['Suggested Solution', ticket.aiSummary.suggestedSolution],
                ] as const
              ).map(([label, text]) => (
                <div key={label}>
                  <h3 className="mb-1 font-semibold">{label}</h3>
                  <p className="whitespace-pre-wrap">{text}</p>
                </div>
              ))}
            </div>
          </section>
        )}
        <Card title="Conversation">
          <div ref={conversation} className="max-h-[70vh] space-y-3 overflow-y-auto pr-1">
            {ticket.messages.map((m) => (
              <div key={m.id} className={`flex ${fromDesk(m.senderRole) ? 'justify-end' : 'justify-start'}`}>
                <div className={`max-w-[80%] rounded-2xl px-4 py-2.5 text-sm ${fromDesk(m.senderRole) ? 'bg-primary text-primary-foreground' : 'bg-secondary text-foreground'}`}>
                  <p className="text-xs font-semibold opacity-90">
                    {m.senderName} ({m.senderRole})
                  </p>
                  <p className="mt-1 whitespace-pre-wrap break-words">{m.text}</p>
                  <p className="mt-1 text-[11px] opacity-75">{stampFormat.format(new Date(m.sentAt))}</p>
                </div>
              </div>
            ))}
          </div>
          {ticket.status !== 'closed' && (
            <form className="mt-4 flex gap-2" onSubmit={sendReply}>
              <input aria-label="Reply" className={inputClass} placeholder="Type your reply..." value={reply} onChange={(e) => setReply(e.target.value)} />
              <button type="submit" className={primaryButtonClass} disabled={sending || !reply.trim()}>
                Reply
              </button>
            </form>
          )}
        </Card>
      </div>
    );
  }

  const cards: [string, number | undefined, string][] = [
    ['Total', counts?.total, ''],
    ['Open', counts?.open, 'open'],
    ['In Progress', counts?.inProgress, 'in-progress'],
    ['Resolved', counts?.resolved, 'resolved'],
    ['Closed', counts?.closed, 'closed'],
  ];
  const chooseStatus = (s: string) => {
    setStatus(s);
    setPage(1);
    setLoading(true);
  };
  const goTo = (p: number) => {
    setPage(p);
    setLoading(true);
  };
  const shown = (list?.tickets ?? []).filter((t) => matchesSearch(t, search));
  // Ages count to the last load, which the 30-second refresh keeps current.
  const now = loadedAt?.getTime() ?? 0;

  return (
    <div className="space-y-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <PageHeading>Support Dashboard</PageHeading>
        <div className="flex items-center gap-3 text-sm text-muted-foreground">
          {loadedAt && <span>Updated {clockFormat.format(loadedAt)}</span>}
          <button type="button" className={secondaryButtonClass} onClick={visibleLoad}>
            <RefreshCw className="h-4 w-4" aria-hidden="true" /> Refresh
          </button>
        </div>
      </div>
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-5">
        {cards.map(([label, value, s]) => (
          <button
            key={label}
            type="button"
            aria-pressed={status === s}
            className={`rounded-xl border bg-card p-4 text-left shadow-sm hover:border-primary/50 ${status === s ? 'border-primary ring-2 ring-primary/30' : ''}`}
            onClick={() => chooseStatus(s)}
          >
            <p className="text-2xl font-bold">{value ?? '–'}</p>
            <p className="text-xs font-medium text-muted-foreground">{label}</p>
          </button>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <div className="relative w-full max-w-sm">
          <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
          <input type="search" aria-label="Search tickets" className={`${inputClass} pl-9`} placeholder="Search by subject, org, or user..." value={search} onChange={(e) => setSearch(e.target.value)} />
        </div>
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Status filter">
          {['', ...STATUSES].map((s) => (
            <button
              key={s || 'all'}
              type="button"
              aria-pressed={status === s}
              className={`rounded-full px-3 py-1.5 text-xs font-semibold ${status === s ? 'bg-primary text-primary-foreground' : 'border bg-white text-foreground hover:bg-secondary'}`}
              onClick={() => chooseStatus(s)}
            >
              {s ? statusButtonLabel(s) : 'All'}
            </button>
          ))}
        </div>
      </div>
      <Card>
        {loading || !list ? (
          <p className="py-6 text-center text-sm text-muted-foreground" role="status">
            Loading...
          </p>
        ) : list.tickets.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">No tickets found</p>
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full text-left text-sm">
              <thead className="border-b text-xs uppercase tracking-wide text-muted-foreground">
                <tr>
                  {['Subject', 'Organization', 'User', 'Category', 'Status', 'Assigned', 'Age', 'Updated'].map((h) => (
                    <th key={h} className="py-2 pr-4 font-semibold">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {shown.map((t) => {
                  const age = ticketAge(t.createdAt, t.status, now);
                  return (
                    <tr key={t.id} className="cursor-pointer border-b last:border-0 hover:bg-secondary/50" onClick={() => openTicket(t.id)}>
                      <td className="py-3 pr-4">
                        <button type="button" className="flex items-center gap-2 text-left font-medium text-foreground" onClick={(e) => (e.stopPropagation(), openTicket(t.id))}>
                          <span className="line-clamp-1">{t.subject}</span>
                          {t.aiSummary && <span className="rounded bg-violet-100 px-1.5 py-0.5 text-[10px] font-bold text-violet-700">AI</span>}
                        </button>
                        <p className="text-xs text-muted-foreground">{t.messages.length} messages</p>
                      </td>
                      <td className="py-3 pr-4">{t.orgName}</td>
                      <td className="py-3 pr-4">
                        <p>{t.userName}</p>
                        <p className="text-xs text-muted-foreground">{t.userRole}</p>
                      </td>
                      <td className="py-3 pr-4">
                        <span className="flex items-center gap-1.5">
                          <CategoryIcon category={t.category} /> {categoryLabel(t.category)}
                        </span>
                      </td>
                      <td className="py-3 pr-4">
                        <Pill status={t.status} />
                      </td>
                      <td className="py-3 pr-4">{t.assignedName || '—'}</td>
                      <td className={`py-3 pr-4 ${ageClass[age.tone]}`}>{age.label}</td>
                      <td className="py-3 pr-4 text-muted-foreground">{dateFormat.format(new Date(t.updatedAt))}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
        {list && list.totalPages > 1 && (
          <nav className="mt-4 flex flex-wrap items-center justify-between gap-3 text-sm" aria-label="Pages">
            <span className="text-muted-foreground">{showingText(page, list.total)}</span>
            <div className="flex items-center gap-1">
              <button type="button" aria-label="Previous page" className={`${secondaryButtonClass} h-9 px-2`} disabled={page <= 1} onClick={() => goTo(page - 1)}>
                <ChevronLeft className="h-4 w-4" aria-hidden="true" />
              </button>
              {pageButtons(page, list.totalPages).map((p, i) =>
                p === '...' ? (
                  <span key={`gap-${i}`} className="px-1 text-muted-foreground">
                    ...
                  </span>
                ) : (
                  <button
                    key={p}
                    type="button"
                    aria-current={p === page ? 'page' : undefined}
                    className={`h-9 min-w-9 rounded-lg px-2 font-medium ${p === page ? 'bg-primary text-primary-foreground' : 'border bg-white hover:bg-secondary'}`}
                    onClick={() => goTo(p)}
                  >
                    {p}
                  </button>
                ),
              )}
              <button
                type="button"
                aria-label="Next page"
                className={`${secondaryButtonClass} h-9 px-2`}
                disabled={page >= list.totalPages}
                onClick={() => goTo(page + 1)}
              >
                <ChevronRight className="h-4 w-4" aria-hidden="true" />
              </button>
            </div>
          </nav>
        )}
      </Card>
    </div>
  );
}
