import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';

// Compact headings and lists inside a chat bubble. Links always open outside the page (the
// system browser in the desktop program), never in place of the unsaved consultation.
const components: Components = {
  h1: ({ children }) => <p className="mb-1 mt-2 text-sm font-bold first:mt-0">{children}</p>,
  h2: ({ children }) => <p className="mb-1 mt-2 text-sm font-bold first:mt-0">{children}</p>,
  h3: ({ children }) => <p className="mb-1 mt-2 text-sm font-semibold first:mt-0">{children}</p>,
  h4: ({ children }) => <p className="mb-1 mt-2 text-sm font-semibold first:mt-0">{children}</p>,
  p: ({ children }) => <p className="my-1 first:mt-0 last:mb-0">{children}</p>,
  ul: ({ children, className }) => <ul className={`my-1 space-y-0.5 pl-4 ${className?.includes('contains-task-list') ? 'list-none pl-1' : 'list-disc'}`}>{children}</ul>,
  ol: ({ children }) => <ol className="my-1 list-decimal space-y-0.5 pl-4">{children}</ol>,
  a: ({ children, href }) => (
    <a href={href} target="_blank" rel="noopener noreferrer" className="font-medium text-primary underline">
      {children}
    </a>
  ),
  table: ({ children }) => (
    <div className="my-2 overflow-x-auto">
      <table className="w-full border-collapse text-xs">{children}</table>
    </div>
  ),
  th: ({ children }) => <th className="border bg-slate-100 px-1.5 py-1 text-left font-semibold">{children}</th>,
  td: ({ children }) => <td className="border px-1.5 py-1 align-top">{children}</td>,
  code: ({ children }) => <code className="rounded bg-slate-100 px-1 text-[0.85em]">{children}</code>,
};

const remarkPlugins = [remarkGfm];

/**
 * An assistant reply as Markdown with the GitHub extensions. HTML in the reply is shown as plain
 * text (the library's default without a raw-HTML plugin), and link and image addresses pass the
 * library's default URL rule: relative, http(s), irc(s), mailto and xmpp stay, others are emptied.
 */
export function AssistantReply({ content }: { content: string }) {
  return (
    <div className="break-words text-sm leading-relaxed">
      <ReactMarkdown remarkPlugins={remarkPlugins} components={components}>
        {content}
      </ReactMarkdown>
    </div>
  );
}
