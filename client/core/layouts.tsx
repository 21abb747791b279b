import { lazy, Suspense, type ReactNode } from 'react';
import { Outlet, useLocation } from 'react-router';
import { OfflineStrip } from './OfflineStrip';
import { PageErrorBoundary } from './PageErrorBoundary';
import { RoleGuard } from './RoleGuard';
import { SessionExpiryStrip } from './SessionExpiryStrip';
import { WorkspaceFrame } from './WorkspaceFrame';

// Speech code loads with the staff workspace only.
const QueueAnnouncer = lazy(() => import('../frontdesk/QueueAnnouncer'));
// The partner's band loads with the pharma workspace only.
const CompanyBand = lazy(() => import('../pharma/CompanyBand'));

interface LayoutParts {
  roles: readonly string[];
  sessionNotice?: boolean;
  errorPanel?: boolean;
  offlineStrip?: boolean;
  /** Above the page, inside the content column (the pharma company band). */
  top?: ReactNode;
  /** Mounted once per layout instance, beside the frame (announcer, tour, feedback prompt). */
  extras?: ReactNode;
}

function WorkspaceLayout({ roles, sessionNotice, errorPanel, offlineStrip, top, extras }: LayoutParts) {
  const { pathname } = useLocation();
  return (
    <RoleGuard roles={roles}>
      {sessionNotice && <SessionExpiryStrip />}
      <WorkspaceFrame top={top}>
        {errorPanel ? (
          <PageErrorBoundary resetKey={pathname}>
            <Outlet />
          </PageErrorBoundary>
        ) : (
          <Outlet />
        )}
      </WorkspaceFrame>
      {offlineStrip && <OfflineStrip />}
      {extras}
    </RoleGuard>
  );
}

export function DoctorLayout() {
  return <WorkspaceLayout roles={['doctor']} sessionNotice errorPanel offlineStrip />;
}

export function StaffLayout() {
  return (
    <WorkspaceLayout
      roles={['staff']}
      sessionNotice
      errorPanel
      offlineStrip
      extras={
        <Suspense fallback={null}>
          <QueueAnnouncer />
        </Suspense>
      }
    />
  );
}

export function AdminLayout() {
  return <WorkspaceLayout roles={['admin']} sessionNotice errorPanel offlineStrip />;
}

export function PharmaLayout() {
  return (
    <WorkspaceLayout
      roles={['pharma_admin', 'pharma_rep']}
      errorPanel
      top={
        <Suspense fallback={null}>
          <CompanyBand />
        </Suspense>
      }
    />
  );
}

export function PlatformLayout() {
  return <WorkspaceLayout roles={['superadmin']} errorPanel offlineStrip />;
}

export function MarketingLayout() {
  return <WorkspaceLayout roles={['marketing']} errorPanel />;
}

export function SupportLayout() {
  return <WorkspaceLayout roles={['support']} errorPanel />;
}

export function AssistantLayout() {
  return <WorkspaceLayout roles={['staff', 'admin']} />;
}
