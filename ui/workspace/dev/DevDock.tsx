// The developer dock at the bottom of the centre: six tabs that follow the
// developer agent's work, its run status, and the controls to steer the run.
import { useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { sendAgentResume, sendAgentStop, sendDevCancel, sendRetryDev } from "../../engine/outbound";
import { useProjectStore } from "../../platform/projectStore";
import { useConversationStore } from "../../conversation/conversationStore";
import { CompactionCard } from "../../conversation/MessageList";
import { useQuestionBatchStore } from "../../conversation/questionBatchStore";
import { Icon, type IconName } from "../../shell/icons";
import { useTerminalStore } from "../../shell/terminalStore";
import { useBackgroundTaskStore } from "../backgroundTaskStore";
import {
  clampDockHeight,
  readDockHeight,
  useDevLayoutStore,
  writeDockHeight,
} from "../devLayoutStore";
import { useDevStore, type DevTab } from "../devStore";
import { dockPausedText, dockStatusItems, dockVisibility, type DockStatusItem } from "./devRules";
import {
  ActivityPane,
  BackgroundPane,
  CodePane,
  QuestionsPane,
  ReasoningPane,
  TerminalSlotPane,
} from "./DockPanes";
import { PausedLine, RetryLine } from "./StatusLines";
import { RegionBoundary } from "../../shell/RegionBoundary";
import "./dev.css";

interface TabSpec {
  key: DevTab;
  label: string;
  icon: IconName;
}

const TABS: TabSpec[] = [
  { key: "code", label: "Code", icon: "code" },
  { key: "shell", label: "Terminal", icon: "terminal" },
  { key: "activity", label: "Activity", icon: "activity" },
  { key: "reasoning", label: "Reasoning", icon: "message-square" },
  { key: "background", label: "Background Tasks", icon: "cpu" },
  { key: "questions", label: "Questions", icon: "help-circle" },
];

const PANES: Record<DevTab, () => ReactNode> = {
  code: () => <CodePane />,
  shell: () => <TerminalSlotPane />,
  activity: () => <ActivityPane />,
  reasoning: () => <ReasoningPane />,
  background: () => <BackgroundPane />,
  questions: () => <QuestionsPane />,
};

/** Whether the dock is in the layout, and open. */
export function useDockVisibility() {
  const layout = useDevLayoutStore((s) => s.layout);
  const devPhaseActive = useDevStore((s) => s.devPhaseActive);
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const panelOpen = useTerminalStore((s) =>
    projectId !== null && s.projectId === projectId
      ? (s.byProject[projectId]?.open ?? false)
      : false,
  );
  const anyTerminalGroups = useTerminalStore((s) =>
    Object.values(s.byProject).some((p) => p.groups.length > 0),
  );
  return dockVisibility({ layout, devPhaseActive, panelOpen, anyTerminalGroups });
}

function TabBadge({ tab, shown }: { tab: DevTab; shown: boolean }) {
  const codeBusy = useDevStore((s) =>
    s.devActivities.some(
      (a) => a.status === "active" && (a.toolName === "Write" || a.toolName === "Edit"),
    ),
  );
  const anyBusy = useDevStore((s) => s.devActivities.some((a) => a.status === "active"));
  const running = useBackgroundTaskStore(
    (s) => s.tasks.filter((t) => t.status === "running").length,
  );
  const pending = useQuestionBatchStore(
    (s) => s.devBatches.filter((b) => b.status === "pending").length,
  );
  const blocking = useQuestionBatchStore((s) =>
    s.devBatches.some((b) => b.status === "pending" && b.blocking),
  );
  if (tab === "code" && !shown && codeBusy) return <span className="dev-tab__dot" />;
  if (tab === "activity" && !shown && anyBusy) return <span className="dev-tab__dot" />;
  if (tab === "background" && running > 0) return <span className="dev-tab__badge">{running}</span>;
  if (tab === "questions" && pending > 0) {
    return <span className={`dev-tab__badge${blocking ? " is-blocking" : ""}`}>{pending}</span>;
  }
  return null;
}

function Tabs({ terminalOnly }: { terminalOnly: boolean }) {
  const active = useDevStore((s) => s.devActiveTab);
  const blockingPending = useQuestionBatchStore((s) =>
    s.devBatches.some((b) => b.status === "pending" && b.blocking),
  );
  const choose = (tab: DevTab) => useDevStore.getState().setDevActiveTab(tab, false);
  const list = terminalOnly ? TABS.filter((t) => t.key === "shell") : TABS;
  return (
    <div className="dev-tabs" role="tablist" aria-label="Developer workspace">
      {list.map((tab) => {
        const shown = terminalOnly || tab.key === active;
        const hideIcon = tab.key === "questions" && blockingPending;
        return (
          <span key={tab.key} className="dev-tabs__item">
            {tab.key === "questions" && <span className="dev-tabs__separator" />}
            <button
              type="button"
              role="tab"
              aria-selected={shown}
              className={`dev-tab${shown ? " is-active" : ""}`}
              title={tab.label}
              aria-label={tab.label}
              data-tab={tab.key}
              onClick={() => choose(tab.key)}
            >
              {!hideIcon && <Icon name={tab.icon} size={13} />}
              {shown && <span className="dev-tab__label">{tab.label}</span>}
              <TabBadge tab={tab.key} shown={shown} />
            </button>
          </span>
        );
      })}
    </div>
  );
}

function StatusItem({ item }: { item: DockStatusItem }) {
  const paused = useDevStore((s) => s.devPaused);
  const retry = useDevStore((s) => s.devRetry);
  switch (item) {
    case "notes":
      return (
        <span className="dev-chip dev-chip--info" title="User Notes updated">
          <Icon name="message-square" size={11} /> Notes Updated
        </span>
      );
    case "planner":
      return <span className="dev-chip dev-chip--info">Calling Planner...</span>;
    case "cancelled":
      return <span className="dev-chip dev-chip--muted">Cancelled</span>;
    case "error":
      return (
        <>
          <span className="dev-chip dev-chip--error">Error</span>
          <button type="button" className="dev-button" onClick={retryDev}>
            Retry
          </button>
        </>
      );
    case "retry":
      return retry ? <RetryLine retry={retry} /> : null;
    case "paused":
      return paused ? (
        <>
          <PausedLine level="dead" text={dockPausedText(paused)} />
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
        </>
      ) : null;
    case "cancel":
      return (
        <button type="button" className="dev-button dev-button--danger" onClick={sendDevCancel}>
          <Icon name="stop" size={10} /> Cancel
        </button>
      );
  }
}

export function retryDev(): void {
  const projectId = useProjectStore.getState().selectedProjectId;
  if (projectId) sendRetryDev(projectId);
}

export function resume(runId: string): void {
  sendAgentResume(runId);
}

/** Stop clears the paused line at once, before the Engine answers. */
export function stopPaused(runId: string): void {
  sendAgentStop(runId);
  useDevStore.getState().setDevPaused(null);
}

function StatusArea() {
  const devStatus = useDevStore((s) => s.devStatus);
  const devNotesUpdated = useDevStore((s) => s.devNotesUpdated);
  const paused = useDevStore((s) => s.devPaused !== null);
  const retrying = useDevStore((s) => s.devRetry !== null);
  const activities = useDevStore((s) => s.devActivities);
  const sessions = useDevStore((s) => s.devTerminalSessions);
  const items = dockStatusItems({
    devStatus,
    devNotesUpdated,
    paused,
    retrying,
    activities,
    sessions,
  });
  return (
    <div className="dev-dock__status" data-testid="dev-status">
      {items.map((item) => (
        <StatusItem key={item} item={item} />
      ))}
    </div>
  );
}

function Track() {
  const active = useDevStore((s) => s.devActiveTab);
  const animated = useDevStore((s) => s.devAutoSwitched);
  const index = TABS.findIndex((t) => t.key === active);
  return (
    <div className="dev-dock__viewport">
      <div
        className={`dev-dock__track${animated ? " is-sliding" : ""}`}
        style={{ transform: `translateX(${-index * 100}%)` }}
        onTransitionEnd={() => useDevStore.getState().clearDevAutoSwitched()}
      >
        {TABS.map((tab) => (
          <div
            key={tab.key}
            className="dev-dock__slot"
            data-pane={tab.key}
            aria-hidden={tab.key !== active}
          >
            {/* The terminal pane always stays: moving the terminals out would hide them. */}
            {(tab.key === active || tab.key === "shell") && (
              <RegionBoundary area="dev-dock">{PANES[tab.key]()}</RegionBoundary>
            )}
          </div>
        ))}
      </div>
    </div>
  );
}

/** While the main conversation is compacted, its card covers the dock's panes. */
function ChatCompactionOverlay() {
  const compacting = useConversationStore((s) => s.compaction !== null);
  if (!compacting) return null;
  return (
    <div className="dev-dock__overlay" data-testid="dev-dock-compaction">
      <CompactionCard />
    </div>
  );
}

export function DevDock() {
  const { present, open, terminalOnly } = useDockVisibility();
  const [height, setHeight] = useState(readDockHeight);
  const drag = useRef<{ startY: number; startHeight: number } | null>(null);
  // While the edge is dragged the height follows the pointer; the easing is for opening.
  const [resizing, setResizing] = useState(false);
  if (!present) return null;

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { startY: event.clientY, startHeight: height };
    setResizing(true);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    setHeight(clampDockHeight(drag.current.startHeight + drag.current.startY - event.clientY));
  };
  const onPointerUp = () => {
    if (!drag.current) return;
    drag.current = null;
    setResizing(false);
    writeDockHeight(height);
  };

  return (
    <section
      className={`dev-dock${open ? " is-open" : " is-collapsed"}${resizing ? " is-resizing" : ""}`}
      style={{ height: open ? height : 0 }}
      aria-label="Developer workspace"
      data-testid="dev-dock"
    >
      <div
        className="dev-dock__handle"
        role="separator"
        aria-orientation="horizontal"
        aria-label="Resize the developer dock"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
      />
      <header className="dev-dock__header">
        <Tabs terminalOnly={terminalOnly} />
        {!terminalOnly && <StatusArea />}
      </header>
      {terminalOnly ? (
        <div className="dev-dock__viewport">
          <RegionBoundary area="dev-dock">
            <TerminalSlotPane />
          </RegionBoundary>
        </div>
      ) : (
        <Track />
      )}
      <ChatCompactionOverlay />
    </section>
  );
}
