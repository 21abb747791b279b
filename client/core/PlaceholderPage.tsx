import { Construction } from 'lucide-react';

/** Stands in for a page whose workspace is still being built. */
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <section className="mx-auto max-w-5xl">
      <h1 className="font-heading text-2xl font-bold tracking-tight text-foreground">{title}</h1>
      <div className="mt-6 flex items-center gap-3 rounded-xl border bg-card p-6 text-sm text-muted-foreground shadow-sm">
        <Construction className="h-5 w-5 shrink-0 text-warm-amber" aria-hidden="true" />
        <p>This page is not available in this version yet.</p>
      </div>
    </section>
  );
}

/** The same for a public page, which has no workspace frame around it. */
export function PublicPlaceholder({ title }: { title: string }) {
  return (
    <main className="min-h-dvh bg-muted/60 p-4 md:p-8">
      <PlaceholderPage title={title} />
    </main>
  );
}
