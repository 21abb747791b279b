import { lazy, type ComponentType } from 'react';

type Loader<P> = () => Promise<{ default: ComponentType<P> }>;

// The pages whose module failed to load, each ready to start a fresh import.
const failedLoads = new Set<() => void>();

/** Lets every page whose module failed to load import it afresh on its next render. */
export function retryFailedPageLoads(): void {
  const retries = [...failedLoads];
  failedLoads.clear();
  retries.forEach((retry) => retry());
}

/**
 * `React.lazy`, except that a failed load can be tried again: after `retryFailedPageLoads`
 * (the error panel's "Try Again") the module is imported afresh. A plain lazy component throws
 * the same rejected import for the rest of the page's life. Nothing retries on its own, so a
 * page that cannot load while offline does not hammer the network.
 */
export function retryableLazy<P extends object>(load: Loader<P>): ComponentType<P> {
  const attempt = (): ComponentType<P> =>
    lazy(() =>
      load().catch((error: unknown) => {
        failedLoads.add(() => (Current = attempt()));
        throw error;
      }),
    );
  let Current = attempt();
  function RetryableLazy(props: P) {
    return <Current {...props} />;
  }
  return RetryableLazy;
}
