// The agent's retry or stop notice after the messages, with the full error on click.
import { useEffect, useState } from "react";
import { AlertTriangle, RefreshCw, X } from "lucide-react";
import { useConversationStore } from "./conversationStore";
import type { ConversationStore } from "./conversationStoreFactory";
import { retryErrorText, retrySecondsLeft, cutText } from "./statusText";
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

  if (!retry && !stopped) return null;
  const fullError = retry ? retry.error || "connection lost" : (stopped?.error ?? "");
  const detail = retry ? retry.detail : undefined;
  return (
    <>
      <button
        type="button"
        className={`agent-status ${retry ? "retrying" : "stopped"}`}
        title="Click for the full error"
        onClick={() => setDialog(true)}
      >
        {retry ? (
          <>
            <RefreshCw size={14} aria-hidden="true" />
            <span className="agent-status-error">{retryErrorText(retry, compact)}</span>
            <span>
              Attempt {retry.attempt}/{retry.maxRetries}
            </span>
            {waiting > 0 && <span>({waiting}s)</span>}
          </>
        ) : (
          <>
            <AlertTriangle size={14} aria-hidden="true" />
            <span className="agent-status-error">{cutText(fullError, compact ? 54 : 80)}</span>
          </>
        )}
      </button>
      {dialog && <ErrorDialog error={fullError} detail={detail} onClose={() => setDialog(false)} />}
    </>
  );
}
