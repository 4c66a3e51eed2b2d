// The versions window: the chat and the lifecycle as they were at a point, and the timeline
// of points to rewind to.
import { useEffect, useMemo, useRef, useState } from "react";
import { ChevronDown, ChevronRight, RotateCcw } from "lucide-react";
import { sendRewindRequest, sendVersionsRestoreRequest } from "../../engine/outbound";
import { useLifecycleStore } from "../lifecycleStore";
import { LifecycleView } from "../MilestonesTab";
import { useVersionsStore } from "../versionsStore";
import { ChatPreview } from "./ChatPreview";
import { smoothScrollTo } from "./smoothScroll";
import {
  abandonCount,
  buildTimeline,
  changeText,
  countText,
  currentPointId,
  groupByDay,
  impactText,
  pointOfMessage,
  restoreText,
  scrollTargetOf,
  timeText,
  type PointSets,
  type Timeline,
} from "./timelineModel";
import "./versions.css";

export const BUSY_TOOLTIP = "Rewind is available when no agent or sub-agent is running.";

interface RowProps {
  sets: PointSets;
  timeline: Timeline;
  current: boolean;
  selected: boolean;
  focused: boolean;
  onHover: (id: string | null) => void;
  onSelect: (id: string) => void;
  onRewind: (sets: PointSets) => void;
}

function PointRow({
  sets,
  timeline,
  current,
  selected,
  focused,
  onHover,
  onSelect,
  onRewind,
}: RowProps) {
  const point = sets.point;
  const busy = useVersionsStore((s) => s.agentsBusy);
  const pending = useVersionsStore((s) => s.rewindPending);
  const classes = ["vt-row", `kind-${point.kind ?? "main"}`];
  if (selected) classes.push("is-selected");
  if (focused) classes.push("is-focused");
  if (point.abandoned) classes.push("is-abandoned");
  return (
    <div
      className={classes.join(" ")}
      data-point-id={point.id}
      onMouseEnter={() => onHover(point.id)}
    >
      <button type="button" className="vt-row__main" onClick={() => onSelect(point.id)}>
        <span className="vt-row__dot" aria-hidden />
        <span className="vt-row__title">{point.title}</span>
        <span className={current ? "vt-row__when is-current" : "vt-row__when"}>
          {current ? "current" : timeText(point.created_at)}
        </span>
        <span className="vt-row__changes">{changeText(point)}</span>
      </button>
      {selected && (
        <div className="vt-row__impact">
          <p>{impactText(point, abandonCount(timeline, sets))}</p>
          <span title={busy ? BUSY_TOOLTIP : undefined} className="vt-row__rewind-wrap">
            <button
              type="button"
              className="vt-rewind"
              disabled={busy || pending}
              onClick={() => onRewind(sets)}
            >
              <RotateCcw size={13} aria-hidden />
              Rewind here
            </button>
          </span>
        </div>
      )}
    </div>
  );
}

function ConfirmRewind({
  title,
  onCancel,
  onConfirm,
}: {
  title: string;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCancel();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onCancel]);
  return (
    <div className="vt-confirm-backdrop" onClick={onCancel}>
      <div
        className="vt-confirm"
        role="dialog"
        aria-modal="true"
        aria-label="Rewind"
        onClick={(event) => event.stopPropagation()}
      >
        <p>
          Rewind files, chat and plan to <strong>{title}</strong>? NORB will reload. Nothing is
          deleted — you can rewind forward again anytime.
        </p>
        <div className="vt-confirm__buttons">
          <button type="button" className="vt-button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="vt-button is-primary" autoFocus onClick={onConfirm}>
            Rewind
          </button>
        </div>
      </div>
    </div>
  );
}

function TimelineHead({ count }: { count: number }) {
  const busy = useVersionsStore((s) => s.agentsBusy);
  const git = useVersionsStore((s) => s.gitAvailable);
  const restoring = useVersionsStore((s) => s.restoring);
  const progress = useVersionsStore((s) => s.restoreProgress);
  const restoreError = useVersionsStore((s) => s.restoreError);
  const windowError = useVersionsStore((s) => s.windowError);
  const restore = () => {
    useVersionsStore.getState().startRestore();
    sendVersionsRestoreRequest();
  };
  return (
    <div className="vt-head">
      <div className="vt-head__title">
        <span>Timeline</span>
        <span className="vt-head__count">{countText(count)}</span>
      </div>
      {busy && (
        <div className="vt-note">
          An agent is running. Rewind becomes available when no agent or sub-agent is active.
        </div>
      )}
      {!git && (
        <div className="vt-note is-warning" data-testid="git-missing">
          <span>
            File history is unavailable (git missing) — rewinding restores chat and plan only.
          </span>
          {restoring && progress !== null ? (
            <span className="vt-restore-progress">{restoreText(progress)}</span>
          ) : (
            <button type="button" className="vt-button" disabled={restoring} onClick={restore}>
              {restoring ? "Restoring…" : "Restore Git"}
            </button>
          )}
          {restoreError !== null && <span className="vt-error">{restoreError}</span>}
        </div>
      )}
      {windowError !== null && (
        <div className="vt-error" role="alert">
          {windowError}
        </div>
      )}
    </div>
  );
}

export interface VersionsWindowProps {
  /** Called once a rewind has started: the window hands over to the main window and goes. */
  onRewindStarted: () => void;
}

export function VersionsWindow({ onRewindStarted }: VersionsWindowProps) {
  const points = useVersionsStore((s) => s.points);
  const messages = useVersionsStore((s) => s.messages);
  const loading = useVersionsStore((s) => s.loading);
  const storedCurrent = useVersionsStore((s) => s.currentPointId);
  const steps = useVersionsStore((s) => s.steps);
  const currentPhase = useVersionsStore((s) => s.currentPhase);
  const pending = useVersionsStore((s) => s.rewindPending);
  const overlayPct = useVersionsStore((s) => s.overlayPct);

  const timeline = useMemo(() => buildTimeline(points, messages), [points, messages]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [hoverId, setHoverId] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<PointSets | null>(null);
  const [abandonedOpen, setAbandonedOpen] = useState(false);
  const chatRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const focused = timeline.byId.get(hoverId ?? "") ?? timeline.byId.get(selectedId ?? "") ?? null;
  const current = currentPointId(timeline, storedCurrent);
  const live = timeline.points.filter((p) => p.point.abandoned !== true);
  const abandoned = timeline.points.filter((p) => p.point.abandoned === true).reverse();

  // This window's lifecycle view shows the plan and the focused point's phase.
  useEffect(() => {
    useLifecycleStore.getState().setSteps(steps);
  }, [steps]);
  const phase = focused?.point.phase ?? currentPhase;
  useEffect(() => {
    useLifecycleStore.getState().setCurrentPhase(phase);
  }, [phase]);

  useEffect(() => {
    if (pending && overlayPct > 0) onRewindStarted();
  }, [pending, overlayPct, onRewindStarted]);

  const hoverRow = (id: string | null) => {
    setHoverId(id);
    const sets = id === null ? null : timeline.byId.get(id);
    const target = sets ? scrollTargetOf(timeline, sets) : null;
    const chat = chatRef.current;
    const element = target
      ? chat?.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(target)}"]`)
      : null;
    if (chat && element)
      smoothScrollTo(
        chat,
        chat.scrollTop +
          element.getBoundingClientRect().top -
          chat.getBoundingClientRect().top -
          60,
      );
  };

  const hoverMessage = (messageId: string | null) => {
    if (messageId === null) {
      setHoverId(null);
      return;
    }
    const sets = pointOfMessage(timeline, messageId);
    setHoverId(sets?.point.id ?? null);
    const list = listRef.current;
    const row = sets
      ? list?.querySelector<HTMLElement>(`[data-point-id="${CSS.escape(sets.point.id)}"]`)
      : null;
    if (!list || !row) return;
    const box = list.getBoundingClientRect();
    const at = row.getBoundingClientRect();
    if (at.top < box.top + 20 || at.bottom > box.bottom - 20) {
      smoothScrollTo(list, list.scrollTop + at.top - box.top - 90);
    }
  };

  const select = (id: string) => {
    setConfirming(null);
    setSelectedId((old) => (old === id ? null : id));
  };

  const confirm = () => {
    if (confirming === null) return;
    const id = confirming.point.id;
    setConfirming(null);
    useVersionsStore.getState().beginRewind();
    sendRewindRequest(id);
  };

  const row = (sets: PointSets) => (
    <PointRow
      key={sets.point.id}
      sets={sets}
      timeline={timeline}
      current={sets.point.id === current}
      selected={sets.point.id === selectedId}
      focused={sets === focused}
      onHover={hoverRow}
      onSelect={select}
      onRewind={setConfirming}
    />
  );

  return (
    <div className="versions-window" data-testid="versions-window">
      <section className="versions-window__chat" aria-label="Chat at this point">
        <ChatPreview
          timeline={timeline}
          focused={focused}
          scrollRef={chatRef}
          onHoverMessage={hoverMessage}
          onClickMessage={(id) => {
            const sets = pointOfMessage(timeline, id);
            if (sets) select(sets.point.id);
          }}
        />
      </section>
      <section className="versions-window__lifecycle" aria-label="Lifecycle at this point">
        <LifecycleView />
      </section>
      <section className="versions-window__timeline" aria-label="Timeline">
        <TimelineHead count={timeline.points.length} />
        <div ref={listRef} className="vt-list" onMouseLeave={() => setHoverId(null)}>
          {loading ? (
            <div className="vp-empty">Loading timeline…</div>
          ) : timeline.points.length === 0 ? (
            <div className="vp-empty">No versions yet — points appear as agents work.</div>
          ) : (
            groupByDay(live, new Date()).map((group) => (
              <div key={group.heading} className="vt-group">
                <div className="vt-group__heading">{group.heading}</div>
                {group.points.map(row)}
              </div>
            ))
          )}
          {abandoned.length > 0 && (
            <div className="vt-abandoned">
              <button
                type="button"
                className="vt-abandoned__bar"
                aria-expanded={abandonedOpen}
                onClick={() => setAbandonedOpen((open) => !open)}
              >
                {abandonedOpen ? (
                  <ChevronDown size={14} aria-hidden />
                ) : (
                  <ChevronRight size={14} aria-hidden />
                )}
                Abandoned — {countText(abandoned.length)}
              </button>
              {abandonedOpen && (
                <>
                  <p className="vt-abandoned__note">
                    Kept in case you change your mind. Rewind into it anytime.
                  </p>
                  {abandoned.map(row)}
                </>
              )}
            </div>
          )}
        </div>
      </section>
      {confirming !== null && (
        <ConfirmRewind
          title={confirming.point.title ?? ""}
          onCancel={() => setConfirming(null)}
          onConfirm={confirm}
        />
      )}
    </div>
  );
}
