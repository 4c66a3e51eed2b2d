// The terminal stage: every mounted project's groups (only the current one's
// active group is shown; the rest keep running hidden), the list column with
// New, Split and Kill, and the developer agent's read-only terminal.
import { Loader2 } from "lucide-react";
import {
  lazy,
  Suspense,
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { sendCancelCommand } from "../engine/outbound";
import { useProjectStore } from "../platform/projectStore";
import { LiveOutput } from "../workspace/dev/LiveOutput";
import { useDevStore, type CommandSession } from "../workspace/devStore";
import { Icon } from "./icons";
import {
  AGENT_PANE_ID,
  MIN_PANE_FLEX,
  useTerminalStore,
  type TerminalGroup,
} from "./terminalStore";
import { commandLabel } from "./terminalText";

function selectedFolder(): string | null {
  const { selectedProjectId, projectList } = useProjectStore.getState();
  return projectList.find((p) => p.id === selectedProjectId)?.path || null;
}

// The terminal widget is large and no pane is on screen at start-up: it loads with the first pane.
const TerminalPaneView = lazy(() =>
  import("./TerminalPaneView").then((module) => ({ default: module.TerminalPaneView })),
);

/** New left flex after dragging a divider `dx` pixels; the right pane takes the rest of the pair. */
export function draggedFlex(
  startLeft: number,
  pairSum: number,
  dx: number,
  groupWidth: number,
  groupFlex: number,
): number {
  const pxPerFlex = groupWidth / groupFlex;
  const left = startLeft + (pxPerFlex > 0 ? dx / pxPerFlex : 0);
  return Math.min(Math.max(left, MIN_PANE_FLEX), pairSum - MIN_PANE_FLEX);
}

function Divider({ group, index }: { group: TerminalGroup; index: number }) {
  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    const left = group.panes[index];
    const right = group.panes[index + 1];
    const row = event.currentTarget.closest(".terminal-group");
    if (!left || !right || !row) return;
    event.preventDefault();
    const handle = event.currentTarget;
    try {
      handle.setPointerCapture(event.pointerId);
    } catch {
      // a pointer the page did not see pressed; the drag still follows it over the handle
    }
    const startX = event.clientX;
    const pairSum = left.flex + right.flex;
    const groupFlex = group.panes.reduce((sum, p) => sum + p.flex, 0);
    const groupWidth = row.getBoundingClientRect().width;
    const onMove = (move: PointerEvent) => {
      const flex = draggedFlex(left.flex, pairSum, move.clientX - startX, groupWidth, groupFlex);
      useTerminalStore.getState().setSplitFlex(group.id, left.id, flex, right.id, pairSum - flex);
    };
    const onUp = () => {
      handle.removeEventListener("pointermove", onMove);
      handle.removeEventListener("pointerup", onUp);
      handle.removeEventListener("pointercancel", onUp);
    };
    handle.addEventListener("pointermove", onMove);
    handle.addEventListener("pointerup", onUp);
    handle.addEventListener("pointercancel", onUp);
  };
  return (
    <div
      className="terminal-divider"
      role="separator"
      aria-orientation="vertical"
      onPointerDown={onPointerDown}
    />
  );
}

function GroupView({
  projectId,
  group,
  shown,
  activePaneId,
}: {
  projectId: string;
  group: TerminalGroup;
  shown: boolean;
  activePaneId: string | null;
}) {
  const focusPane = (paneId: string) => {
    const state = useTerminalStore.getState();
    if (state.projectId === projectId) state.focusPane(group.id, paneId);
  };
  return (
    <div
      className="terminal-group"
      data-group-id={group.id}
      style={shown ? undefined : { display: "none" }}
    >
      {group.panes.map((pane, index) => (
        <div key={pane.id} style={{ display: "contents" }}>
          {index > 0 && <Divider group={group} index={index - 1} />}
          <div
            className="terminal-pane"
            style={{ flex: `${pane.flex} 1 0` }}
            onPointerDown={() => focusPane(pane.id)}
          >
            <Suspense fallback={null}>
              <TerminalPaneView
                paneId={pane.id}
                projectId={projectId}
                cwd={pane.cwd}
                initialCommand={pane.initialCommand}
                active={shown && activePaneId === pane.id}
                visible={shown}
              />
            </Suspense>
          </div>
        </div>
      ))}
    </div>
  );
}

function sessionSeconds(session: CommandSession): string {
  if (session.endTime === undefined) return "0";
  return ((session.endTime - session.startTime) / 1000).toFixed(1);
}

function AgentSession({ session, now }: { session: CommandSession; now: number }) {
  const running = session.exitCode === undefined && !session.killed;
  const elapsed = now - session.startTime;
  let ending: string;
  if (session.killed || session.exitCode === null) ending = "■ stopped";
  else if (session.exitCode === 0) ending = `✓ ${sessionSeconds(session)}s`;
  else ending = `✗ exit ${String(session.exitCode)}`;
  const stoppable = session.backgrounded === true || elapsed >= 10000;
  return (
    <div className="terminal-agent__session">
      <div className="terminal-agent__command">
        <span>PS&gt; {session.command}</span>
        {running ? (
          <span className="terminal-agent__state">
            <Loader2 className="tool-spinner" size={12} aria-hidden="true" />
            {Math.round(elapsed / 1000)}s{session.backgrounded && <em> background</em>}
            {stoppable && (
              <button
                type="button"
                title={
                  session.backgrounded ? "Stop this background process" : "Cancel this command"
                }
                onClick={() => sendCancelCommand(session.id)}
              >
                {session.backgrounded ? "Stop" : "Cancel"}
              </button>
            )}
          </span>
        ) : (
          <span className="terminal-agent__state">{ending}</span>
        )}
      </div>
      <LiveOutput
        className="terminal-agent__output"
        output={session.output}
        total={session.outputLength}
        follow={false}
        outputStyle="plain"
      />
    </div>
  );
}

function AgentInstanceView({ shown }: { shown: boolean }) {
  const sessions = useDevStore((state) => state.devTerminalSessions);
  const anyRunning = sessions.some((s) => s.exitCode === undefined && !s.killed);
  const [now, setNow] = useState(() => Date.now());
  const viewRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!anyRunning) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [anyRunning]);
  useEffect(() => {
    const view = viewRef.current;
    if (view) view.scrollTop = view.scrollHeight;
  }, [sessions, shown]);
  return (
    <div className="terminal-agent" ref={viewRef} style={shown ? undefined : { display: "none" }}>
      {sessions.length === 0 ? (
        <p className="terminal-stage__empty">No terminal sessions</p>
      ) : (
        sessions.map((s) => <AgentSession key={s.id} session={s} now={now} />)
      )}
    </div>
  );
}

const TREE_GLYPHS = { first: "┌", middle: "├", last: "└" };

function treeGlyph(index: number, count: number): string {
  if (index === 0) return TREE_GLYPHS.first;
  return index === count - 1 ? TREE_GLYPHS.last : TREE_GLYPHS.middle;
}

function ListColumn({ agentShown }: { agentShown: boolean }) {
  const value = useTerminalStore((state) =>
    state.projectId !== null ? state.byProject[state.projectId] : undefined,
  );
  const hasAgent = useDevStore((state) => state.devTerminalSessions.length > 0);
  const agentRunning = useDevStore((state) => state.devAgentRunning);
  const store = useTerminalStore.getState;
  return (
    <div className="terminal-list">
      <div className="terminal-list__header">
        <span>Terminals</span>
        <button
          type="button"
          title="New terminal"
          onClick={() => store().addTerminal(selectedFolder())}
        >
          <Icon name="plus" size={13} />
        </button>
      </div>
      {hasAgent && (
        <div
          className={`terminal-list__row${agentShown ? " is-active" : ""}`}
          title="Read-only — the Dev agent's live terminal"
          onClick={() => store().focusAgentInstance()}
        >
          <Icon name="cpu" size={13} />
          <span className="terminal-list__label">Dev Agent</span>
          {agentRunning ? (
            <Loader2 className="tool-spinner" size={12} aria-label="Running" />
          ) : (
            <button
              type="button"
              title="Dismiss the Dev agent terminal"
              onClick={(event) => {
                event.stopPropagation();
                useDevStore.getState().clearDevTerminalSessions();
                store().clearAgentFocus();
              }}
            >
              <Icon name="trash" size={12} />
            </button>
          )}
        </div>
      )}
      {value?.groups.flatMap((group) =>
        group.panes.map((pane, index) => (
          <div
            key={pane.id}
            className={`terminal-list__row${!agentShown && value.activePaneId === pane.id ? " is-active" : ""}`}
            data-pane-id={pane.id}
            onClick={() => store().focusPane(group.id, pane.id)}
          >
            {group.panes.length > 1 && (
              <span className="terminal-list__tree">{treeGlyph(index, group.panes.length)}</span>
            )}
            <Icon name="terminal" size={13} />
            <span className="terminal-list__label">
              {pane.title ?? commandLabel(pane.initialCommand)}
            </span>
            <button
              type="button"
              title="Split terminal"
              onClick={(event) => {
                event.stopPropagation();
                store().splitGroup(group.id, pane.cwd ?? selectedFolder());
              }}
            >
              <Icon name="columns" size={12} />
            </button>
            <button
              type="button"
              title="Kill terminal"
              onClick={(event) => {
                event.stopPropagation();
                store().killPane(pane.id);
              }}
            >
              <Icon name="trash" size={12} />
            </button>
          </div>
        )),
      )}
    </div>
  );
}

export function TerminalStage() {
  const projectId = useTerminalStore((state) => state.projectId);
  const byProject = useTerminalStore((state) => state.byProject);
  const mounted = useTerminalStore((state) => state.mounted);
  const hasAgent = useDevStore((state) => state.devTerminalSessions.length > 0);
  const current = projectId !== null ? byProject[projectId] : undefined;
  const agentShown = hasAgent && current?.activePaneId === AGENT_PANE_ID;
  const empty = !agentShown && (current === undefined || current.groups.length === 0);
  return (
    <div className="terminal-stage">
      <div className="terminal-stage__main">
        {Object.keys(mounted).flatMap((id) =>
          (byProject[id]?.groups ?? []).map((group) => (
            <GroupView
              key={`${id}/${group.id}`}
              projectId={id}
              group={group}
              shown={id === projectId && !agentShown && current?.activeGroupId === group.id}
              activePaneId={byProject[id]?.activePaneId ?? null}
            />
          )),
        )}
        {hasAgent && <AgentInstanceView shown={agentShown} />}
        {empty && <p className="terminal-stage__empty">No terminals open.</p>}
      </div>
      <ListColumn agentShown={agentShown} />
    </div>
  );
}
