// Running sub-agents: the panel above the status bar with Kill buttons, the
// status-bar button that opens it, and one helper's own stream in the sidebar.
import { useState } from "react";
import type { StreamEvent } from "../../conversation/activityStream";
import { useStreamStore } from "../../conversation/streamStore";
import { sendSubagentKill } from "../../engine/outbound";
import { Icon } from "../../shell/icons";
import { useLifecycleStore } from "../lifecycleStore";
import { useSubagentStore, type Subagent } from "../subagentStore";
import { StreamBody } from "./DevStream";
import { helperElapsed, promptPreview, spawnedBy, subagentsRunningText } from "./devRules";
import { useFrameSelector, useNow } from "./frameHooks";
import "./dev.css";

export function SubagentsButton() {
  const count = useSubagentStore((s) => s.running.length);
  const open = useSubagentStore((s) => s.panelOpen);
  if (count === 0) return null;
  return (
    <button
      type="button"
      className={`status-bar__button${open ? " is-active" : ""}`}
      title="Show running sub-agents"
      data-testid="subagents-button"
      onClick={() => useSubagentStore.getState().setPanelOpen(!open)}
    >
      <Icon name="cpu" size={12} />
      {subagentsRunningText(count)}
    </button>
  );
}

function KillButton({ id }: { id: string }) {
  return (
    <button
      type="button"
      className="dev-button dev-button--danger"
      title="Kill this sub-agent"
      onClick={() => sendSubagentKill(id)}
    >
      Kill
    </button>
  );
}

function HelperRow({ helper, now }: { helper: Subagent; now: number }) {
  const prompt = helper.prompt ?? "";
  return (
    <li className="subagent-row" data-id={helper.id}>
      <span className="subagent-row__pulse" />
      <div className="subagent-row__main">
        <div className="subagent-row__line">
          <span className="subagent-row__id">{helper.id}</span>
          {helper.skillLabel && <span className="dev-chip">{helper.skillLabel}</span>}
          {helper.model && <span className="subagent-row__model">{helper.model}</span>}
          <span className="subagent-row__by">spawned by {spawnedBy(helper.parent)}</span>
          <span className="sr-time">
            {helper.startedAt !== undefined ? helperElapsed(now - helper.startedAt) : ""}
          </span>
        </div>
        {prompt && (
          <div className="subagent-row__prompt" title={prompt}>
            {promptPreview(prompt)}
          </div>
        )}
        {helper.lastAction && <div className="subagent-row__action">{helper.lastAction}</div>}
      </div>
      <KillButton id={helper.id} />
    </li>
  );
}

export function SubagentPanel() {
  const open = useSubagentStore((s) => s.panelOpen);
  const running = useSubagentStore((s) => s.running);
  const now = useNow(open);
  return (
    <div
      className={`subagent-panel${open && running.length > 0 ? " is-open" : ""}`}
      data-testid="subagent-panel"
    >
      <div className="subagent-panel__inner">
        {open && (
          <ul className="subagent-panel__list">
            {running.map((h) => (
              <HelperRow key={h.id} helper={h} now={now} />
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}

const NO_ENTRIES: StreamEvent[] = [];

/** One helper's stream; a finished helper's rows stay while the view lingers on it. */
export function SubagentStreamView() {
  const viewed = useLifecycleStore((s) => s.viewedSubId);
  // What was last seen of the viewed helper, kept while the view lingers after it ends.
  const [memory, setMemory] = useState<{ id: string | null; label: string; rows: StreamEvent[] }>({
    id: null,
    label: "",
    rows: NO_ENTRIES,
  });
  const shownId = viewed ?? memory.id;
  const helper = useSubagentStore((s) => s.running.find((h) => h.id === shownId));
  const live = useFrameSelector(useStreamStore, (s) =>
    shownId !== null && Object.hasOwn(s.streams, shownId) ? s.streams[shownId] : undefined,
  ) as StreamEvent[] | undefined;
  // The memory follows what is shown; it is set only when it differs from what it would
  // become, so that a second pass finds nothing to change.
  const same = memory.id === shownId;
  const label = helper?.skillLabel ?? (same ? memory.label : "");
  const rows = live ?? (same ? memory.rows : NO_ENTRIES);
  if (shownId !== null && (!same || memory.label !== label || memory.rows !== rows)) {
    setMemory({ id: shownId, label, rows });
  }
  const title = shownId === null ? "Review" : label || "Sub-agent";
  const working = shownId === null || helper !== undefined;
  return (
    <div className="dev-stream" data-testid="subagent-stream">
      <header className="dev-stream__header">
        <div className="dev-stream__title">
          <span className={`dev-stream__disc${working ? " is-running" : ""}`} />
          <span className="dev-stream__who">{title}</span>
          <span className="dev-stream__slash">/</span>
          <span className="dev-stream__state">{working ? "Working" : "Finished"}</span>
          {helper && <KillButton id={helper.id} />}
        </div>
      </header>
      <StreamBody
        events={rows}
        emptyText={
          shownId === null
            ? "The next review pass will appear here in a moment."
            : "This helper's work will appear here in a moment."
        }
      />
    </div>
  );
}
