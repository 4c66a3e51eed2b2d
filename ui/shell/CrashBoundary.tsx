// Catches a render failure anywhere in a window so the user sees what happened
// instead of an empty window. The crash report module adds sending later.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { Wordmark } from "./Wordmark";

interface State {
  error: Error | null;
}

export class CrashBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: Error): State {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("[crash] render failed:", error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="crash-screen" role="alert">
        <Wordmark size={28} color="var(--color-error)" dragRegion />
        <h1>Something went wrong</h1>
        <p className="crash-screen__message">{error.message || String(error)}</p>
        <button type="button" className="button-primary" onClick={() => window.location.reload()}>
          Reload
        </button>
      </div>
    );
  }
}
