import { useNavigate } from 'react-router';
import { TriangleExclamationPoint } from 'lucide-react';
import { homeRoute } from '../core/roles';
import { useSession } from '../core/session';

export default function UnauthorizedPage() {
  const { user } = useSession();
  const navigate = useNavigate();
  const goHome = () => void navigate(user ? (homeRoute(user.role) ?? '/') : '/login');
  return (
    <main className="flex min-h-dvh flex-col items-center justify-center bg-muted/60 px-4 text-center">
      <span className="flex h-24 w-24 items-center justify-center rounded-full bg-destructive/10">
        <TriangleExclamationPoint className="h-12 w-12 text-destructive" aria-hidden="true" />
      </span>
      <h1 className="mt-6 font-heading text-3xl font-bold tracking-tight text-foreground">Access Denied</h1>
      <p className="mt-2 text-muted-foreground">You don't have permission to view this page.</p>
      <button
        type="button"
        onClick={goHome}
        className="mt-8 rounded-lg bg-primary px-6 py-2.5 text-sm font-semibold text-primary-foreground shadow-sm shadow-primary/25 hover:bg-primary/90"
      >
        Go to Dashboard
      </button>
    </main>
  );
}
