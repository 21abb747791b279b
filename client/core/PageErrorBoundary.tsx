import { Component, type ErrorInfo, type ReactNode } from 'react';
import { CircleExclamationPoint } from 'lucide-react';
import { retryFailedPageLoads } from './retryableLazy';

interface Props {
  /** A new key (the route) clears a previous failure. */
  resetKey?: string;
  children: ReactNode;
}

interface State {
  error: unknown;
  failedKey?: string;
}

/** When the page fails while drawing, the main area shows this panel and the frame stays usable. */
export class PageErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (state.error && state.failedKey !== undefined && props.resetKey !== state.failedKey) return { error: null, failedKey: undefined };
    if (state.error && state.failedKey === undefined) return { failedKey: props.resetKey };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    // The panel is what the user sees; the details stay with whoever looks at the console.
    console.warn('Page failed to draw', error, info.componentStack);
  }

  render() {
    if (!this.state.error) return this.props.children;
    return (
      <div role="alert" className="flex min-h-[60vh] flex-col items-center justify-center px-4 text-center">
        <span className="flex h-16 w-16 items-center justify-center rounded-full bg-destructive/10">
          <CircleExclamationPoint className="h-8 w-8 text-destructive" aria-hidden="true" />
        </span>
        <h2 className="mt-5 font-heading text-xl font-bold text-foreground">Something went wrong</h2>
        <p className="mt-2 max-w-sm text-sm text-muted-foreground">An unexpected error occurred. Please try refreshing the page.</p>
        <button
          type="button"
          onClick={() => {
            // A page whose module did not arrive is fetched again, not the same failure replayed.
            retryFailedPageLoads();
            this.setState({ error: null, failedKey: undefined });
          }}
          className="mt-6 rounded-lg bg-primary px-5 py-2.5 text-sm font-semibold text-primary-foreground shadow-sm hover:bg-primary/90"
        >
          Try Again
        </button>
      </div>
    );
  }
}
