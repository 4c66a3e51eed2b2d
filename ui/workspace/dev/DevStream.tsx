// The developer's activity stream in the right sidebar: a header with the
// run's state, clock and progress, the newest rows, and the paused, retry and
// error footers.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import type { StreamEvent } from "../../conversation/activityStream";
import { sendDevCancel } from "../../engine/outbound";
import { Icon } from "../../shell/icons";
import { useDevStore } from "../devStore";
import { useLifecycleStore } from "../lifecycleStore";
import { useTestSummaryStore } from "../testSummaryStore";
import { resume, retryDev, stopPaused } from "./DevDock";
import { clockText, earlierText, revealEarlier, streamPausedText, streamWindow } from "./devRules";
import { useFrameSelector, useNow } from "./frameHooks";
import { PausedLine, RetryLine } from "./StatusLines";
import { StreamRow } from "./StreamRows";
import "./dev.css";

/** The reader counts as at the bottom within this many pixels. */
const BOTTOM_SLACK = 60;
const TOP_SLACK = 48;

function stateWord(): string {
  const s = useDevStore.getState();
  if (useTestSummaryStore.getState().active || (s.devTaSessionRun && s.devAgentRunning))
    return "Testing";
  if (s.devStatus === "dev_complete") return "Finished";
  if (s.devStatus === "dev_error") return "Stopped";
  if (s.devStatus === "dev_cancelled") return "Cancelled";
  if (!s.devPhaseActive && !s.devAgentRunning) return "Idle";
  if (s.devStepNumber !== null) {
    return `Step ${s.devStepNumber}${s.devStepTitle ? ` · ${s.devStepTitle}` : ""}`;
  }
  return "Building";
}

function useStepProgress(): number | null {
  return useLifecycleStore((life) => {
    const number = useDevStore.getState().devStepNumber;
    const step =
      (number !== null
        ? life.steps.find((s) => s.milestone === life.currentMilestone && s.step_number === number)
        : undefined) ?? life.steps.find((s) => s.status === "active");
    if (!step) return null;
    const pct = step.progress <= 1 ? step.progress * 100 : step.progress;
    return Math.round(Math.min(100, Math.max(0, pct)));
  });
}

function Header() {
  const running = useDevStore((s) => s.devAgentRunning);
  const since = useDevStore((s) => s.devSpanStartedAt);
  // Re-read on the fields the state word depends on.
  useDevStore((s) =>
    [s.devStatus, s.devStepNumber, s.devStepTitle, s.devPhaseActive, s.devTaSessionRun].join("|"),
  );
  useTestSummaryStore((s) => s.active);
  const now = useNow(running && since !== null);
  const progress = useStepProgress();
  return (
    <header className="dev-stream__header">
      <div className="dev-stream__title">
        <span className={`dev-stream__disc${running ? " is-running" : ""}`} />
        <span className="dev-stream__who">Developer</span>
        <span className="dev-stream__slash">/</span>
        <span className="dev-stream__state" data-testid="dev-stream-state">
          {stateWord()}
        </span>
        {running && since !== null && (
          <span className="dev-stream__clock">{clockText(now - since)}</span>
        )}
        {running && (
          <button
            type="button"
            className="dev-icon-button dev-icon-button--danger"
            title="Stop the Developer Agent"
            aria-label="Stop the Developer Agent"
            onClick={sendDevCancel}
          >
            <Icon name="stop" size={10} />
          </button>
        )}
      </div>
      {running && progress !== null && (
        <div className="dev-stream__progress" title={`${progress}%`}>
          <span style={{ width: `${progress}%` }} />
        </div>
      )}
    </header>
  );
}

function Footers() {
  const paused = useDevStore((s) => s.devPaused);
  const retry = useDevStore((s) => s.devRetry);
  const failed = useDevStore((s) => s.devStatus === "dev_error");
  return (
    <>
      {paused && (
        <div className="dev-stream__footer">
          <PausedLine level="retry" text={streamPausedText(paused)} />
          <button
            type="button"
            className="dev-button dev-button--primary"
            onClick={() => resume(paused.runId)}
          >
            Continue
          </button>
          <button type="button" className="dev-button" onClick={() => stopPaused(paused.runId)}>
            Stop
          </button>
        </div>
      )}
      {!paused && retry && (
        <div className="dev-stream__footer">
          <RetryLine retry={retry} />
        </div>
      )}
      {failed && !paused && (
        <div className="dev-stream__footer">
          <span className="dev-status-line is-dead">
            <Icon name="alert-triangle" size={12} />
            <span className="dev-status-line__text">The build stopped</span>
          </span>
          <button type="button" className="dev-button dev-button--primary" onClick={retryDev}>
            Try again
          </button>
        </div>
      )}
    </>
  );
}

/** The newest rows; scrolling up or the divider shows earlier ones, eight at a time. */
export function StreamBody({
  events,
  emptyTitle,
  emptyText,
}: {
  events: StreamEvent[];
  emptyTitle?: string;
  emptyText: string;
}) {
  // The first row shown once the reader has left the end; null while following it.
  const [firstId, setFirstId] = useState<string | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  const anchor = useRef<{ height: number; top: number } | null>(null);
  const { hidden, rows } = streamWindow(events, firstId);

  const revealMore = useCallback(() => {
    const el = ref.current;
    if (el) anchor.current = { height: el.scrollHeight, top: el.scrollTop };
    setFirstId(revealEarlier(events, hidden));
  }, [events, hidden]);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (anchor.current) {
      // Earlier rows came in above: keep what the reader sees in place.
      el.scrollTop = anchor.current.top + (el.scrollHeight - anchor.current.height);
      anchor.current = null;
    } else if (atBottom.current) {
      el.scrollTop = el.scrollHeight;
    }
  });

  const onScroll = () => {
    const el = ref.current;
    if (!el) return;
    const bottom = el.scrollHeight - el.scrollTop - el.clientHeight <= BOTTOM_SLACK;
    if (bottom && !atBottom.current) setFirstId(null);
    else if (!bottom && atBottom.current && firstId === null) {
      // While the reader is away, new rows extend the window instead of pushing rows out.
      setFirstId(rows[0]?.id ?? null);
    }
    atBottom.current = bottom;
    if (el.scrollTop <= TOP_SLACK && hidden > 0) revealMore();
  };

  if (events.length === 0) {
    return (
      <div className="dev-stream__empty">
        {emptyTitle && <div className="dev-stream__empty-title">{emptyTitle}</div>}
        <div>{emptyText}</div>
      </div>
    );
  }
  return (
    <div className="dev-stream__body" ref={ref} onScroll={onScroll} data-testid="dev-stream-body">
      {hidden > 0 && (
        <button type="button" className="dev-stream__earlier" onClick={revealMore}>
          {earlierText(hidden)}
        </button>
      )}
      {rows.map((event) => (
        <StreamRow key={event.id} event={event} />
      ))}
    </div>
  );
}

export function DevStream() {
  const events = useFrameSelector(useDevStore, (s) => s.streamEvents);
  return (
    <div className="dev-stream" data-testid="dev-stream">
      <Header />
      <StreamBody
        events={events}
        emptyTitle="Nothing building right now"
        emptyText="Start a step and the Developer Agent's work appears here as it happens."
      />
      <Footers />
    </div>
  );
}
