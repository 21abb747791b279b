import { Bot, Send, X } from 'lucide-react';
import { useEffect, useRef, type KeyboardEvent } from 'react';
import type { AssistantMessage } from '../../records';
import { chatFull, isErrorReply, remainingLine, type Question } from './assistant';
import { AssistantReply } from './AssistantReply';

interface Props {
  messages: readonly AssistantMessage[];
  waiting: boolean;
  input: string;
  onInput: (text: string) => void;
  onSend: (question: string) => void;
  onClose: () => void;
  starters: readonly Question[];
  followUps: readonly Question[];
}

function QuestionButton({ q, onSend, disabled }: { q: Question; onSend: (text: string) => void; disabled: boolean }) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={() => onSend(q.text)}
      className="w-full rounded-lg border bg-white px-2.5 py-1.5 text-left text-xs font-medium text-foreground hover:border-primary/40 hover:bg-medical-blue-light disabled:opacity-60"
    >
      <span aria-hidden="true">{q.icon} </span>
      {q.text}
    </button>
  );
}

/** The open assistant panel: loaded on first opening, with the Markdown renderer. */
export default function ChatPanel({ messages, waiting, input, onInput, onSend, onClose, starters, followUps }: Props) {
  const endRef = useRef<HTMLDivElement>(null);
  const full = chatFull(messages);
  const remaining = remainingLine(messages);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ block: 'end' });
  }, [messages.length, waiting]);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      onSend(input);
    }
  };

  return (
    <div
      role="dialog"
      aria-label="AI Medical Assistant"
      className="fixed bottom-24 right-6 z-40 flex w-[calc(100vw-3rem)] flex-col overflow-hidden rounded-2xl border bg-white shadow-2xl sm:w-[380px]"
      style={{ height: 'min(520px, calc(100vh - 128px))' }}
    >
      <header className="flex items-center gap-3 border-b bg-primary px-4 py-3 text-primary-foreground">
        <Bot className="h-5 w-5" aria-hidden="true" />
        <div className="min-w-0 flex-1">
          <p className="font-semibold">AI Medical Assistant</p>
          <p className="truncate text-xs opacity-90">Ask about medications, dosages, interactions</p>
        </div>
        <button type="button" onClick={onClose} aria-label="Close AI assistant panel" className="rounded p-1 hover:bg-white/20">
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
      </header>

      <div className="flex-1 space-y-2 overflow-y-auto bg-slate-50 px-3 py-3" aria-live="polite">
        {messages.length === 0 ? (
          <div className="space-y-2">
            <p className="text-center text-sm text-muted-foreground">Ask me about medications, drug interactions, dosages, or alternative treatments.</p>
            {starters.map((q) => (
              <QuestionButton key={q.text} q={q} onSend={onSend} disabled={waiting} />
            ))}
          </div>
        ) : (
          messages.map((m, i) => (
            <div key={i} className={`flex ${m.role === 'user' ? 'justify-end' : 'justify-start'}`}>
              {m.role === 'user' ? (
                <p data-testid="assistant-question" className="max-w-[85%] whitespace-pre-wrap break-words rounded-2xl bg-primary px-3 py-2 text-sm text-primary-foreground">
                  {m.content}
                </p>
              ) : (
                <div
                  data-testid="assistant-reply"
                  data-error={isErrorReply(m.content) ? 'true' : undefined}
                  className={`max-w-[92%] rounded-2xl border px-3 py-2 ${isErrorReply(m.content) ? 'border-red-200 bg-red-50 text-red-700' : 'bg-white text-foreground'}`}
                >
                  <AssistantReply content={m.content} />
                </div>
              )}
            </div>
          ))
        )}
        {waiting && (
          <div className="flex justify-start" data-testid="assistant-typing">
            <div className="flex gap-1 rounded-2xl border bg-white px-3 py-2.5" aria-label="Assistant is typing">
              {[0, 150, 300].map((d) => (
                <span key={d} className="h-1.5 w-1.5 animate-bounce rounded-full bg-slate-400" style={{ animationDelay: `${d}ms` }} />
              ))}
            </div>
          </div>
        )}
        {messages.length > 0 && !waiting && !full && (
          <div className="space-y-1.5 pt-1">
            {followUps.map((q) => (
              <QuestionButton key={q.text} q={q} onSend={onSend} disabled={waiting} />
            ))}
          </div>
        )}
        <div ref={endRef} />
      </div>

      <div className="border-t bg-white p-3">
        {remaining && <p className="mb-1.5 text-xs font-medium text-warm-amber">{remaining}</p>}
        <div className="flex items-center gap-2">
          <input
            value={input}
            disabled={waiting || full}
            placeholder="Ask about medications, dosages, interactions..."
            aria-label="Question for the AI assistant"
            onChange={(e) => onInput(e.target.value)}
            onKeyDown={onKeyDown}
            className="h-9 min-w-0 flex-1 rounded-lg border px-3 text-sm outline-none focus:ring-2 focus:ring-primary/40 disabled:opacity-60"
          />
          <button
            type="button"
            onClick={() => onSend(input)}
            disabled={waiting || full || input.trim() === ''}
            aria-label="Send question"
            className="flex h-9 w-9 items-center justify-center rounded-lg bg-primary text-primary-foreground hover:bg-primary/90 disabled:opacity-50"
          >
            <Send className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
        <p className="mt-1.5 text-center text-[11px] text-muted-foreground">AI suggestions are advisory. Final clinical decisions are yours.</p>
      </div>
    </div>
  );
}
