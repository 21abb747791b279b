import { Bot, LoaderCircle, X } from 'lucide-react';
import { Suspense, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { api } from '../../core/apiClient';
import { retryableLazy } from '../../core/retryableLazy';
import type { AssistantMessage, PrescribedMedicine } from '../../records';
import { chatFailureText, chatFull, followUpQuestions, starterQuestions, CHAT_UNREACHABLE } from './assistant';

// The panel brings the Markdown renderer; neither loads before the doctor first opens it.
const ChatPanel = retryableLazy(() => import('./ChatPanel'));

interface Props {
  messages: AssistantMessage[];
  setMessages: Dispatch<SetStateAction<AssistantMessage[]>>;
  /** The patient summary, built when a question is sent. */
  context: () => Record<string, unknown>;
  symptoms: string;
  diagnosis: string;
  medicines: readonly PrescribedMedicine[];
  age: number;
  allergies: readonly string[];
}

/** The floating assistant: its round button, and the conversation it keeps for the consultation. */
export function MedicalAssistantChat({ messages, setMessages, context, symptoms, diagnosis, medicines, age, allergies }: Props) {
  const [open, setOpen] = useState(false);
  const [input, setInput] = useState('');
  const [waiting, setWaiting] = useState(false);
  const busy = useRef(false);

  const send = async (text: string) => {
    const question = text.trim();
    if (!question || busy.current || chatFull(messages)) return;
    busy.current = true;
    const asked: AssistantMessage[] = [...messages, { role: 'user', content: question, timestamp: new Date().toISOString() }];
    setMessages(asked);
    setInput('');
    setWaiting(true);
    let reply: string;
    try {
      const { data } = await api.post<{ reply?: unknown }>('/ai/chat', {
        messages: asked.map(({ role, content, timestamp }) => ({ role, content, timestamp })),
        patientContext: context(),
      });
      reply = typeof data?.reply === 'string' ? data.reply : CHAT_UNREACHABLE;
    } catch (err) {
      reply = chatFailureText(err);
    }
    setMessages((list) => [...list, { role: 'assistant', content: reply, timestamp: new Date().toISOString() }]);
    setWaiting(false);
    busy.current = false;
  };

  const lastReply = [...messages].reverse().find((m) => m.role === 'assistant')?.content ?? '';

  return (
    <>
      <button
        type="button"
        onClick={() => setOpen((o) => !o)}
        aria-label={open ? 'Close AI assistant' : 'Open AI assistant'}
        aria-expanded={open}
        className="fixed bottom-6 right-6 z-40 flex h-14 min-w-14 items-center justify-center gap-2 rounded-full bg-primary px-4 text-sm font-semibold text-primary-foreground shadow-lg hover:bg-primary/90"
      >
        {open ? (
          <X className="h-6 w-6" aria-hidden="true" />
        ) : (
          <>
            <Bot className="h-5 w-5" aria-hidden="true" />
            AI Assistant
          </>
        )}
      </button>
      {open && (
        <Suspense
          fallback={
            <div className="fixed bottom-24 right-6 z-40 flex h-24 w-[calc(100vw-3rem)] items-center justify-center rounded-2xl border bg-white shadow-2xl sm:w-[380px]">
              <LoaderCircle className="h-5 w-5 animate-spin text-muted-foreground" aria-label="Loading assistant" />
            </div>
          }
        >
          <ChatPanel
            messages={messages}
            waiting={waiting}
            input={input}
            onInput={setInput}
            onSend={(q) => void send(q)}
            onClose={() => setOpen(false)}
            starters={starterQuestions({ symptoms, diagnosis, medicines, age, allergies })}
            followUps={followUpQuestions({ lastReply, diagnosis, medicines })}
          />
        </Suspense>
      )}
    </>
  );
}
