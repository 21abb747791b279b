import { lazy, Suspense } from 'react';
import { BrowserRouter } from 'react-router';
import { PageLoading } from './brand';
import { DesktopTitleBar, UpdateBannerSlot } from './desktopSlots';
import { RealtimeHubProvider } from './RealtimeProvider';
import { AppRoutes } from './routes';
import { SessionProvider } from './session';

// The notice library loads beside the first page rather than in front of it.
const NoticeArea = lazy(() => import('./NoticeArea'));

/** The start-up stack: router, session, real-time hub, then title bar, update banner, notices and routes side by side. */
export function App() {
  return (
    <BrowserRouter>
      <SessionProvider>
        <RealtimeHubProvider>
          <DesktopTitleBar />
          <UpdateBannerSlot />
          <Suspense fallback={null}>
            <NoticeArea />
          </Suspense>
          <Suspense fallback={<PageLoading />}>
            <AppRoutes />
          </Suspense>
        </RealtimeHubProvider>
      </SessionProvider>
    </BrowserRouter>
  );
}
