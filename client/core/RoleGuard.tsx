import { useEffect, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { FullPageSpinner } from './brand';
import { isAdmitted } from './roles';
import { useSession } from './session';

/** Keeps each role inside its own workspace; no roles admits any signed-in user. */
export function RoleGuard({ roles, children }: { roles: readonly string[]; children: ReactNode }) {
  const { user, isLoading } = useSession();
  const navigate = useNavigate();
  // A temporary password opens only its own change; the service refuses everything else.
  const mustChange = !!user?.mustChangePassword;
  const admitted = !!user && !mustChange && isAdmitted(user.role, roles);

  useEffect(() => {
    if (isLoading) return;
    if (!user) void navigate('/login', { replace: true });
    else if (mustChange) void navigate('/change-password', { replace: true });
    else if (!admitted) void navigate('/unauthorized', { replace: true });
  }, [isLoading, user, mustChange, admitted, navigate]);

  if (isLoading || !admitted) return <FullPageSpinner />;
  return <>{children}</>;
}
