import { lazy, type ComponentType } from 'react';

type Loader<P> = () => Promise<{ default: ComponentType<P> }>;

/** A lazy page whose module can also be fetched ahead of its first render. */
export type PreloadableComponent<P> = ComponentType<P> & {
  /** Loads the module; once it is in, the page renders at once, without suspending. */
  preload(): Promise<void>;
};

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
 *
 * A module brought in by `preload` renders directly: the first page of a start shows in the
 * first render instead of behind a loading fallback and a second render.
 */
export function retryableLazy<P extends object>(load: Loader<P>): PreloadableComponent<P> {
  let loaded: ComponentType<P> | null = null;
  const attempt = (): ComponentType<P> =>
    lazy(() =>
      load().catch((error: unknown) => {
        failedLoads.add(() => (Current = attempt()));
        throw error;
      }),
    );
  let Current = attempt();
  function RetryableLazy(props: P) {
    const Page = loaded ?? Current;
    return <Page {...props} />;
  }
  // A failed preload is the lazy route's to report, when it renders.
  RetryableLazy.preload = () =>
    load().then(
      (module) => void (loaded = module.default),
      () => undefined,
    );
  return RetryableLazy;
}
