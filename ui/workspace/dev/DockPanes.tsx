// The panes of the developer dock, one per tab.
import { FileIcon } from "../../shell/FileIcon";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useQuestionBatchStore } from "../../conversation/questionBatchStore";
import { ThinkingBlockView } from "../../conversation/ThinkingBlockView";
import { splitToolLabel } from "../../conversation/toolCard";
import { registerTerminalSlot } from "../../shell/terminalSlots";
import { useBackgroundTaskStore, type BackgroundTask } from "../backgroundTaskStore";
import { useDevStore, type DevActivity, type DevCompaction } from "../devStore";
import { highlightCode } from "./codeHighlight";
import { DevQuestionForm } from "./DevQuestionForm";
import {
  earlierText,
  lastLines,
  orderBatches,
  orderTasks,
  revealAdvance,
  revealEarlier,
  secondsText,
  streamWindow,
  taskDuration,
} from "./devRules";
import { useFrameSelector, useNow } from "./frameHooks";

export const REVEAL_TICK_MS = 12;
export const CODE_REBUILD_MS = 80;
export const CODE_LINES = 120;
/** The dock's Terminal tab outranks the terminal layer but not the design canvas. */
export const DOCK_SLOT_PRIORITY = 1;

// ---- Code ----

/**
 * The code being written, revealed by a cursor; a reveal restarts only when the text is replaced.
 * What was there before the pane was shown (the tab was away, the dock closed) shows at once:
 * only text that arrives while it is shown is revealed.
 */
export function CodePane() {
  const file = useDevStore((s) => s.devCurrentFile);
  const phase = useDevStore((s) => s.devPhaseActive);
  const content = useDevStore((s) => s.devCodeContent);
  const streaming = useDevStore((s) => s.devCodeStreaming);
  const [shown, setShown] = useState(content);
  const cursor = useRef(content.length);
  const source = useRef(content);
  const lastBuild = useRef(0);
  const built = useRef(content.length);
  const live = useRef({ content, streaming });
  useLayoutEffect(() => {
    live.current = { content, streaming };
  }, [content, streaming]);

  useEffect(() => {
    const previous = source.current;
    const grew = content.length >= previous.length && content.startsWith(previous);
    source.current = content;
    if (!grew) {
      cursor.current = 0;
      built.current = 0;
      setShown("");
    }
    if (cursor.current >= content.length && !streaming) {
      setShown(content);
      return;
    }
    const timer = setInterval(() => {
      const { content: text, streaming: still } = live.current;
      const hidden = text.length - cursor.current;
      if (hidden > 0) {
        cursor.current = Math.min(text.length, cursor.current + revealAdvance(hidden, still));
      }
      if (cursor.current >= text.length && !still) {
        setShown(text);
        clearInterval(timer);
        return;
      }
      // Also after the cursor has caught up with a text still streaming: the last characters
      // it passed would otherwise wait for the next piece to be drawn.
      const now = performance.now();
      if (built.current !== cursor.current && now - lastBuild.current >= CODE_REBUILD_MS) {
        lastBuild.current = now;
        built.current = cursor.current;
        setShown(text.slice(0, cursor.current));
      }
    }, REVEAL_TICK_MS);
    return () => clearInterval(timer);
  }, [content, streaming]);

  if (content === "") {
    return (
      <div className="dev-pane dev-code">
        {file && phase && <CodeFileTab name={file.name} streaming={streaming} />}
        <div className="dev-empty">Waiting for development...</div>
      </div>
    );
  }
  return (
    <div className="dev-pane dev-code">
      {file && <CodeFileTab name={file.name} streaming={streaming} />}
      <HighlightedCode text={lastLines(shown, CODE_LINES)} path={file?.name ?? ""} />
    </div>
  );
}

function CodeFileTab({ name, streaming }: { name: string; streaming: boolean }) {
  return (
    <div className="dev-code__tab" title={name}>
      <FileIcon name={name} size={12} />
      <span className="dev-code__name">{name}</span>
      {streaming && <span className="dev-spinner dev-spinner--small" aria-label="Writing" />}
    </div>
  );
}

const HighlightedCode = memo(function HighlightedCode({
  text,
  path,
}: {
  text: string;
  path: string;
}) {
  return (
    <pre className="dev-code__body hljs" data-testid="dev-code">
      <code>{highlightCode(text, path)}</code>
    </pre>
  );
});

// ---- Terminal ----

export function TerminalSlotPane() {
  const slotRef = useCallback((element: HTMLDivElement | null) => {
    if (element === null) return;
    return registerTerminalSlot(element, DOCK_SLOT_PRIORITY);
  }, []);
  return <div className="dev-pane dev-terminal" ref={slotRef} />;
}

// ---- Activity ----

const SPINNER_COLOURS: Record<string, string> = {
  Read: "#60a5fa",
  Write: "#34d399",
  Edit: "#fbbf24",
  Bash: "#22c55e",
  Glob: "#a78bfa",
  Grep: "#a78bfa",
};

export const COMPACTION_FRESH_MS = 1200;
const GAUGE_MODELS = ["claude", "gemini"];

function fillPercent(value: unknown): number {
  const record =
    value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {};
  const raw =
    typeof value === "number"
      ? value
      : Number(record.fill_pct ?? record.pct ?? record.percent ?? NaN);
  return Number.isFinite(raw) ? Math.min(100, Math.max(0, raw)) : 0;
}

function CompactionCard({ compaction }: { compaction: DevCompaction }) {
  const [fresh, setFresh] = useState(true);
  useEffect(() => {
    const timer = setTimeout(() => setFresh(false), COMPACTION_FRESH_MS);
    return () => clearTimeout(timer);
  }, []);
  const source =
    compaction.done && compaction.doneModels ? compaction.doneModels : compaction.models;
  return (
    <div className="dev-compaction">
      <div className="dev-compaction__title">
        {compaction.done ? "Context compacted" : "Compacting context…"}
      </div>
      {GAUGE_MODELS.filter((m) => Object.hasOwn(compaction.models, m)).map((model) => {
        const pct = fillPercent(source[model]);
        const over = fresh && pct >= compaction.targetPct;
        return (
          <div key={model} className={`dev-gauge${over ? " is-over" : ""}`}>
            <span className="dev-gauge__model">{model}</span>
            <span className="dev-gauge__bar">
              <span className="dev-gauge__fill" style={{ width: `${pct}%` }} />
              <span className="dev-gauge__tick" style={{ left: `${compaction.targetPct}%` }} />
            </span>
            <span className="dev-gauge__pct">{Math.round(pct)}%</span>
          </div>
        );
      })}
    </div>
  );
}

function ActivityRow({ activity }: { activity: DevActivity }) {
  const active = activity.status === "active";
  const parts = splitToolLabel(activity.label, undefined, active);
  return (
    <li className={`dev-activity is-${activity.status}`} data-status={activity.status}>
      <span className="dev-activity__mark">
        {active ? (
          <span
            className="dev-spinner"
            style={{
              borderTopColor: SPINNER_COLOURS[activity.toolName] ?? "var(--color-text-muted)",
            }}
          />
        ) : activity.status === "error" ? (
          "✗"
        ) : (
          "✓"
        )}
      </span>
      <span className="dev-activity__tool">{activity.toolName}</span>
      {active ? (
        <span className="dev-activity__label">{activity.label}</span>
      ) : (
        <span className="dev-activity__label">
          <span className="dev-activity__verb">{parts.verb}</span> {parts.detail}
          {parts.anchor && <span className="dev-activity__anchor">{parts.anchor}</span>}
        </span>
      )}
      {activity.duration !== undefined && (
        <span className="dev-activity__time">{secondsText(activity.duration)}</span>
      )}
    </li>
  );
}

/** Keeps a list at its bottom while the reader is within `slack` pixels of it. */
export function useStickToBottom<T extends HTMLElement>(dep: unknown, slack = 40) {
  const ref = useRef<T>(null);
  const atBottom = useRef(true);
  const onScroll = useCallback(() => {
    const el = ref.current;
    if (el) atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= slack;
  }, [slack]);
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && atBottom.current) el.scrollTop = el.scrollHeight;
  }, [dep]);
  return { ref, onScroll };
}

/** The newest activities drawn at first; a long run's earlier ones come in pages of this many. */
export const ACTIVITY_PAGE = 400;

export function ActivityPane() {
  const activities = useFrameSelector(useDevStore, (s) => s.devActivities);
  const compaction = useDevStore((s) => s.devCompaction);
  // The first row drawn once earlier ones were asked for; null draws the newest page.
  const [firstId, setFirstId] = useState<string | null>(null);
  const { hidden, rows } = streamWindow(activities, firstId, ACTIVITY_PAGE);
  const { ref, onScroll } = useStickToBottom<HTMLDivElement>(activities);
  const anchor = useRef<number | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && anchor.current !== null) {
      // The earlier rows came in above: keep what the reader sees in place.
      el.scrollTop += el.scrollHeight - anchor.current;
      anchor.current = null;
    }
  });
  if (activities.length === 0) return <div className="dev-pane dev-empty">No activity yet</div>;
  const revealMore = () => {
    anchor.current = ref.current?.scrollHeight ?? null;
    setFirstId(revealEarlier(activities, hidden, ACTIVITY_PAGE));
  };
  return (
    <div className="dev-pane dev-scroll" ref={ref} onScroll={onScroll}>
      {hidden > 0 && (
        <button type="button" className="dev-stream__earlier" onClick={revealMore}>
          {earlierText(hidden)}
        </button>
      )}
      <ul className="dev-activities" data-testid="dev-activities">
        {rows.map((a) =>
          compaction && a.id === compaction.compactId ? (
            <li key={a.id}>
              <CompactionCard compaction={compaction} />
            </li>
          ) : (
            <ActivityRow key={a.id} activity={a} />
          ),
        )}
      </ul>
    </div>
  );
}

// ---- Reasoning ----

export function ReasoningPane() {
  const thinking = useFrameSelector(useDevStore, (s) => s.devThinking);
  const { ref, onScroll } = useStickToBottom<HTMLDivElement>(thinking);
  if (!thinking || thinking.segments.length === 0) {
    return <div className="dev-pane dev-empty">Dev Agent&apos;s reasoning will appear here.</div>;
  }
  return (
    <div className="dev-pane dev-scroll dev-reasoning" ref={ref} onScroll={onScroll}>
      <ThinkingBlockView block={thinking} />
    </div>
  );
}

// ---- Background tasks ----

export const kindLabel = (kind: string) => (kind === "research" ? "Research" : kind);

function TaskCard({ task, now }: { task: BackgroundTask; now: number }) {
  const [open, setOpen] = useState(false);
  const running = task.status === "running";
  const output = typeof task.output === "string" ? task.output : "";
  const file = typeof task.file === "string" ? task.file : "";
  const foldable = !running && output !== "";
  return (
    <li className={`dev-task is-${running ? "running" : task.status}`}>
      <button
        type="button"
        className="dev-task__head"
        disabled={!foldable}
        aria-expanded={foldable ? open : undefined}
        onClick={() => setOpen(!open)}
      >
        <span className="dev-task__mark">
          {running ? <span className="dev-spinner" /> : task.status === "error" ? "✗" : "✓"}
        </span>
        <span className="dev-task__kind">{kindLabel(task.kind)}</span>
        {task.mode && <span className="dev-chip">{task.mode}</span>}
        <span className="dev-task__time">
          {taskDuration((task.endedAt ?? now) - task.startedAt, running)}
        </span>
      </button>
      <div className="dev-task__title">{task.title}</div>
      {file && (
        <div className="dev-task__file">
          Saved to <code>.norb/dev-research/{file}</code>
        </div>
      )}
      {open && <pre className="dev-task__output">{output}</pre>}
    </li>
  );
}

export function BackgroundPane() {
  const tasks = useBackgroundTaskStore((s) => s.tasks);
  const now = useNow(tasks.some((t) => t.status === "running"));
  if (tasks.length === 0) return <div className="dev-pane dev-empty">No background tasks yet.</div>;
  return (
    <div className="dev-pane dev-scroll">
      <ul className="dev-tasks">
        {orderTasks(tasks).map((t) => (
          <TaskCard key={t.id} task={t} now={now} />
        ))}
      </ul>
    </div>
  );
}

// ---- Questions ----

export function QuestionsPane() {
  const batches = useQuestionBatchStore((s) => s.devBatches);
  if (batches.length === 0) {
    return <div className="dev-pane dev-empty">No questions from the Dev Agent.</div>;
  }
  return (
    <div className="dev-pane dev-scroll dev-questions">
      {orderBatches(batches).map((b) => (
        <DevQuestionForm key={b.batchId} batch={b} variant="dock" />
      ))}
    </div>
  );
}
