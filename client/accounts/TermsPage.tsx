import { Link, useLocation } from 'react-router';
import { ArrowLeft } from 'lucide-react';
import { AuthBackground } from './AuthFrame';
import { TermsDocument } from './TermsDocument';

/** The section named by the address ("#section-8"), if any. */
export function sectionOf(hash: string): number | undefined {
  const n = /^#section-(\d+)$/.exec(hash)?.[1];
  return n ? Number(n) : undefined;
}

export default function TermsPage() {
  // The browser tries the address's anchor before the page is drawn, so the document scrolls to
  // it itself once its sections exist.
  const { hash } = useLocation();
  return (
    <AuthBackground>
      <main className="mx-auto max-w-4xl px-4 py-8 sm:py-12">
        <Link to="/login" className="inline-flex items-center gap-1.5 text-sm font-medium text-primary hover:underline">
          <ArrowLeft className="h-4 w-4" aria-hidden="true" /> Back
        </Link>
        <article className="mt-4 rounded-2xl border bg-white p-6 shadow-xl shadow-indigo-900/5 sm:p-10">
          <TermsDocument section={sectionOf(hash)} />
        </article>
      </main>
    </AuthBackground>
  );
}
