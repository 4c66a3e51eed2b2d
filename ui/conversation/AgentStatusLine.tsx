// The agent's retry or stop notice after the messages, with the full error on click.
import { useEffect, useState } from "react";
import { AlertTriangle, RefreshCw, X } from "lucide-react";
import { useConversationStore } from "./conversationStore";
import type { ConversationStore } from "./conversationStoreFactory";
import { retrySecondsLeft, cutText } from "./statusText";
import { sendAgentErrorReport } from "./crashReport";
import { onOverlayEscape } from "./overlayEscape";

const REPORT_SENT_MS = 2000;

function ErrorDialog({
  error,
  detail,
  onClose,
}: {
  error: string;
  detail?: string;
  onClose: () => void;
}) {
  const [state, setState] = useState<"idle" | "sending" | "sent" | "queued" | "failed">("idle");
  useEffect(() => {
    if (state !== "sent" && state !== "queued") return;
    const timer = setTimeout(() => setState("idle"), REPORT_SENT_MS);
    return () => clearTimeout(timer);
  }, [state]);
  useEffect(() => onOverlayEscape(onClose), [onClose]);
  const send = () => {
    setState("sending");
    sendAgentErrorReport(error, detail).then(
      (outcome) => setState(outcome),
      (reason: unknown) => {
        console.warn("[agent] crash report failed:", reason);
        setState("failed");
      },
    );
  };
  return (
    <div className="dialog-backdrop" onClick={onClose}>
      <div
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Agent error"
        onClick={(e) => e.stopPropagation()}
      >
        <button type="button" className="dialog-close" aria-label="Close" onClick={onClose}>
          <X size={14} />
        </button>
        <pre className="dialog-error">{error}</pre>
        {detail && detail !== error && <pre className="dialog-detail">{detail}</pre>}
        <div className="dialog-actions">
          {state === "sent" || state === "queued" ? (
            <span className="report-sent">{state === "sent" ? "Report sent ✓" : "Queued ✓"}</span>
          ) : (
            <button type="button" className="btn" disabled={state === "sending"} onClick={send}>
              Send Report
            </button>
          )}
          {state === "failed" && <span className="report-failed">Report not sent</span>}
        </div>
      </div>
    </div>
  );
}

/** The countdown's part of a retry: when the last try failed and how long the wait is. */
export interface RetryTiming {
  attempt: number;
  maxRetries: number;
  at: number;
  delayMs: number;
}

const DOCK_CLASSES = {
  line: "dev-status-line",
  level: { retry: "is-retry", dead: "is-dead" },
  label: "dev-status-line__agent",
  text: "dev-status-line__text",
  meta: "dev-status-line__meta",
};
const CHAT_CLASSES = {
  line: "agent-status",
  level: { retry: "retrying", dead: "stopped" },
  label: "agent-status-label",
  text: "agent-status-error",
  meta: "",
};

/**
 * An agent's retry or stop line: the error cut to 80 characters (54 compact), the attempt and
 * the seconds left in parentheses; a click shows the full error and detail and offers a report.
 */
export function StatusLine({
  level,
  label,
  text,
  error,
  detail,
  retry,
  compact = false,
  look = "chat",
}: {
  level: "retry" | "dead";
  /** The agent's name in capitals, where more than one agent's line can show. */
  label?: string;
  /** What the line says. */
  text: string;
  /** The error and detail the dialog shows in full. */
  error: string;
  detail?: string;
  retry?: RetryTiming;
  compact?: boolean;
  look?: "chat" | "dock";
}) {
  const classes = look === "dock" ? DOCK_CLASSES : CHAT_CLASSES;
  const [now, setNow] = useState(() => Date.now());
  const [dialog, setDialog] = useState(false);
  const waiting = retry ? retrySecondsLeft(retry, now) : 0;

  useEffect(() => {
    if (!retry) return;
    const tick = () => setNow(Date.now());
    const first = setTimeout(tick, 0);
    const timer = setInterval(tick, 1000);
    return () => {
      clearTimeout(first);
      clearInterval(timer);
    };
  }, [retry]);

  const Glyph = level === "retry" ? RefreshCw : AlertTriangle;
  return (
    <>
      <button
        type="button"
        className={`${classes.line} ${classes.level[level]}`}
        title="Click for the full error"
        onClick={() => setDialog(true)}
      >
        <Glyph size={look === "dock" ? 12 : 14} aria-hidden="true" />
        {label && <span className={classes.label}>{label}</span>}
        <span className={classes.text}>{cutText(text, compact ? 54 : 80)}</span>
        {retry && (
          <span className={classes.meta}>
            Attempt {retry.attempt}/{retry.maxRetries}
          </span>
        )}
        {waiting > 0 && <span className={classes.meta}>({waiting}s)</span>}
      </button>
      {dialog && <ErrorDialog error={error} detail={detail} onClose={() => setDialog(false)} />}
    </>
  );
}

export function AgentStatusLine({
  compact = false,
  store = useConversationStore,
}: {
  compact?: boolean;
  /** The chat whose agent the line is about (the main chat unless given). */
  store?: ConversationStore;
}) {
  const retry = store((s) => s.agentRetry);
  const stopped = store((s) => s.agentStopped);
  if (retry) {
    return (
      <StatusLine
        level="retry"
        text={retry.detail || retry.error || "connection lost"}
        error={retry.error || "connection lost"}
        detail={retry.detail}
        retry={retry}
        compact={compact}
      />
    );
  }
  if (!stopped) return null;
  return <StatusLine level="dead" text={stopped.error} error={stopped.error} compact={compact} />;
}
