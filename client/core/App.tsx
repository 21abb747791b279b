import { Suspense } from 'react';
import { BrowserRouter } from 'react-router';
import { PageLoading } from './brand';
import { DesktopTitleBar, UpdateBannerSlot } from './desktopSlots';
import { NoticeArea } from './notices';
import { RealtimeHubProvider } from './realtimeHub';
import { AppRoutes } from './routes';
import { SessionProvider } from './session';

/** The start-up stack: router, session, real-time hub, then title bar, update banner, notices and routes side by side. */
export function App() {
  return (
    <BrowserRouter>
      <SessionProvider>
        <RealtimeHubProvider>
          <DesktopTitleBar />
          <UpdateBannerSlot />
          <NoticeArea />
          <Suspense fallback={<PageLoading />}>
            <AppRoutes />
          </Suspense>
        </RealtimeHubProvider>
      </SessionProvider>
    </BrowserRouter>
  );
}
