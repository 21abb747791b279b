import { lazy, Suspense } from 'react';
import { BrowserRouter } from 'react-router';
import { PageLoading } from './brand';
import { DesktopTitleBar, UpdateBannerSlot } from './desktopSlots';
import { useNoticeAreaWanted } from './noticeDemand';
import { RealtimeHubProvider } from './RealtimeProvider';
import { AppRoutes } from './routes';
import { SessionProvider } from './session';

// The notice library loads with the first page that raises notices, never in front of a page.
const NoticeArea = lazy(() => import('./NoticeArea'));

function NoticeSlot() {
  const wanted = useNoticeAreaWanted();
  return wanted ? (
    <Suspense fallback={null}>
      <NoticeArea />
    </Suspense>
  ) : null;
}

/** The start-up stack: router, session, real-time hub, then title bar, update banner, notices and routes side by side. */
export function App() {
  return (
    <BrowserRouter>
      <SessionProvider>
        <RealtimeHubProvider>
          <DesktopTitleBar />
          <UpdateBannerSlot />
          <NoticeSlot />
          <Suspense fallback={<PageLoading />}>
            <AppRoutes />
          </Suspense>
        </RealtimeHubProvider>
      </SessionProvider>
    </BrowserRouter>
  );
}
