// Keeps a render failure to the part of the window it happened in: the part
// shows a short note in its place and the rest of the window goes on working.
// Faults outside every region still reach the window's crash screen.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useDebugLogStore } from "./debugLogStore";

export const REGION_NOTE = "This part couldn't be shown.";

interface Props {
  /** The area's log tag, without brackets: "chat", "milestones", "dev-dock". */
  area: string;
  /** When this changes, a failed part tries again (a message that was updated, another tab). */
  retryKey?: unknown;
  /** Drawn above the note when the part fails, such as a title bar the window still needs. */
  chrome?: ReactNode;
  children: ReactNode;
}

interface State {
  failed: boolean;
}

export class RegionBoundary extends Component<Props, State> {
  state: State = { failed: false };
  private logged = false;

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    // Once per part: a record that fails on every update would flood the log otherwise.
    if (this.logged) return;
    this.logged = true;
    const { area } = this.props;
    const message = error instanceof Error ? error.message || String(error) : String(error);
    console.error(`[${area}] ${REGION_NOTE}`, error, info.componentStack);
    try {
      useDebugLogStore.getState().addEntry("error", `${REGION_NOTE} ${message}`, area);
    } catch {
      // the note is shown whatever happens to the log
    }
  }

  componentDidUpdate(before: Props): void {
    if (this.state.failed && !Object.is(before.retryKey, this.props.retryKey)) {
      this.setState({ failed: false });
    }
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <>
        {this.props.chrome}
        <div className="region-note" role="note" data-area={this.props.area}>
          {REGION_NOTE}
        </div>
      </>
    );
  }
}
