// Catches a render failure anywhere in a window so the user sees what happened
// instead of an empty window, and can send a report of it before reloading.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { buildCrashBundle, sendCrashReport } from "../platform/crashReporter";
import { getStoredToken } from "../platform/tokenStorage";
import { DRAG_REGION_ATTRIBUTE } from "./dragRegion";
import { Icon } from "./icons";
import { destroyWindow } from "./windowClose";
import { Wordmark } from "./Wordmark";
import "./crashReport.css";

type SendState = "idle" | "sending" | "sent" | "queued" | "failed";

const SEND_LABELS: Record<SendState, string> = {
  idle: "Send crash report",
  sending: "Sending…",
  sent: "Report sent ✓",
  queued: "Queued ✓",
  failed: "Send failed — retry",
};

interface State {
  error: Error | null;
  componentStack: string;
  send: SendState;
  /** A queued report waits for a sign-in, not just for the platform. */
  queuedSignedOut: boolean;
}

/** The stack sent with a render failure: the error's own, then the failed view's place. */
export function renderFailureStack(error: Error, componentStack: string): string {
  return `${error.stack ?? ""}\n--- component stack ---\n${componentStack}`;
}

interface Props {
  /** Undoes, when the window crashes, what would make the next start crash the same way. */
  onCrash?: () => void;
  children: ReactNode;
}

export class CrashBoundary extends Component<Props, State> {
  state: State = { error: null, componentStack: "", send: "idle", queuedSignedOut: false };

  static getDerivedStateFromError(error: Error): Partial<State> {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("[crash] render failed:", error, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? "" });
    try {
      this.props.onCrash?.();
    } catch {
      // the crash screen shows whatever happens here
    }
  }

  private send = (): void => {
    const { error, componentStack } = this.state;
    if (!error) return;
    this.setState({ send: "sending" });
    const message = error.message || String(error);
    buildCrashBundle("webview_error", {
      message,
      stack: renderFailureStack(error, componentStack),
    })
      .then(sendCrashReport)
      .then(
        (outcome) => this.setState({ send: outcome, queuedSignedOut: getStoredToken() === null }),
        () => this.setState({ send: "failed" }),
      );
  };

  render() {
    const { error, send, queuedSignedOut } = this.state;
    if (!error) return this.props.children;
    const drag = { [DRAG_REGION_ATTRIBUTE]: "" };
    return (
      <div className="crash-screen" role="alert">
        {/* The window has no system frame: this strip keeps it movable and closable. */}
        <div className="crash-screen__strip" {...drag}>
          <button
            type="button"
            className="crash-screen__close"
            aria-label="Close"
            onClick={() => void destroyWindow()}
          >
            <Icon name="x" size={12} />
          </button>
        </div>
        <div className="crash-screen__card">
          <Wordmark size={22} color="var(--color-error)" />
          <h1>NORB hit a problem</h1>
          <p className="crash-screen__text">
            Something went wrong and this screen stopped responding. Send a report to help us fix
            it, then reload.
          </p>
          <pre className="crash-screen__message">{error.message || String(error)}</pre>
          <div className="crash-screen__actions">
            <button
              type="button"
              className="crash-screen__button"
              onClick={() => window.location.reload()}
            >
              <Icon name="refresh-cw" size={13} />
              Reload
            </button>
            <button
              type="button"
              className="crash-screen__button is-primary"
              disabled={send !== "idle" && send !== "failed"}
              onClick={this.send}
            >
              {SEND_LABELS[send]}
            </button>
          </div>
          {send === "queued" && (
            <p className="crash-screen__note">
              {queuedSignedOut
                ? "You're signed out — the report will send once you sign in."
                : "The report could not be sent now — it will be sent later."}
            </p>
          )}
        </div>
      </div>
    );
  }
}
