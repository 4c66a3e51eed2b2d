// Pure rules of the developer dock and the activity stream: what shows, in
// which order, and how times and paths are written.
import type { DevQuestionBatch } from "../../conversation/questionBatchStore";
import type { BackgroundTask } from "../backgroundTaskStore";
import type { DevLayout } from "../devLayoutStore";
import type { DevActivity, DevPaused, CommandSession } from "../devStore";

export interface DockInputs {
  layout: DevLayout;
  devPhaseActive: boolean;
  panelOpen: boolean;
  anyTerminalGroups: boolean;
}

export interface DockVisibility {
  /** The dock is in the layout at all (collapsed to 0 when not open). */
  present: boolean;
  open: boolean;
  /** The stream layout leaves the dock only its Terminal tab. */
  terminalOnly: boolean;
}

export function dockVisibility(i: DockInputs): DockVisibility {
  if (i.layout === "dock") {
    return {
      present: i.devPhaseActive || i.anyTerminalGroups,
      open: i.devPhaseActive || i.panelOpen,
      terminalOnly: false,
    };
  }
  return {
    present: i.panelOpen || i.anyTerminalGroups,
    open: i.panelOpen,
    terminalOnly: true,
  };
}

const RUN_OVER = new Set(["dev_cancelled", "dev_error", "dev_complete"]);

export type DockStatusItem =
  "notes" | "planner" | "cancelled" | "error" | "retry" | "paused" | "cancel";

export interface DockStatusInputs {
  devStatus: string | null;
  devNotesUpdated: boolean;
  paused: boolean;
  retrying: boolean;
  activities: DevActivity[];
  sessions: CommandSession[];
}

/** The items of the dock's status area, in the order they show. */
export function dockStatusItems(i: DockStatusInputs): DockStatusItem[] {
  const items: DockStatusItem[] = [];
  const status = i.devStatus ?? "";
  if (i.devNotesUpdated && !RUN_OVER.has(status)) items.push("notes");
  if (status === "calling_planner") items.push("planner");
  if (status === "dev_cancelled") items.push("cancelled");
  if (status === "dev_error" && !i.paused) items.push("error");
  if (i.retrying && !i.paused) items.push("retry");
  if (i.paused) items.push("paused");
  const working =
    i.activities.some((a) => a.status === "active") ||
    i.sessions.some((s) => s.exitCode === undefined);
  if (
    working &&
    !i.paused &&
    status !== "dev_cancelled" &&
    status !== "dev_error" &&
    status !== "calling_planner"
  ) {
    items.push("cancel");
  }
  return items;
}

/** The paused line of the dock. */
export function dockPausedText(paused: DevPaused): string {
  if (paused.cause === "round_cap") {
    return `round cap reached — ${paused.reason || "the build hit its safety ceiling"}`;
  }
  return paused.reason || "the AI call kept failing";
}

/** The paused line of the stream's footer. */
export function streamPausedText(paused: DevPaused): string {
  if (paused.cause === "round_cap") return "Paused at the turn limit";
  return paused.reason || "Paused — the AI call kept failing";
}

/** "12s", "3m 4s"; with " so far" while the task runs. */
export function taskDuration(ms: number, running: boolean): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  const text = seconds < 60 ? `${seconds}s` : `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
  return running ? `${text} so far` : text;
}

/** "12s", "4m", "2h". */
export function batchAge(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return `${seconds}s`;
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m`;
  return `${Math.floor(seconds / 3600)}h`;
}

/** "12s", "3m 4s", "1h 2m". */
export function helperElapsed(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return `${seconds}s`;
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
  return `${Math.floor(seconds / 3600)}h ${Math.floor((seconds % 3600) / 60)}m`;
}

/** m:ss. */
export function clockText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** Seconds with one decimal. */
export const secondsText = (ms: number) => `${(ms / 1000).toFixed(1)}s`;

/** The time of a terminal row. */
export function commandTime(
  elapsedMs: number,
  running: boolean,
  timeoutS: number | undefined,
  backgrounded: boolean,
  durationMs: number | undefined,
): string {
  if (!running) return secondsText(durationMs ?? elapsedMs);
  const seconds = Math.max(0, Math.floor(elapsedMs / 1000));
  if (timeoutS !== undefined && !backgrounded) return `${seconds}s / ${timeoutS}s`;
  return seconds < 60 ? `${seconds}s` : clockText(elapsedMs);
}

/** The meter of a running command with a timeout, 0..1; null without one. */
export function commandMeter(
  elapsedMs: number,
  running: boolean,
  timeoutS: number | undefined,
  backgrounded: boolean,
): number | null {
  if (!running || backgrounded || timeoutS === undefined || timeoutS <= 0) return null;
  return Math.min(1, elapsedMs / (timeoutS * 1000));
}

/** A stop button shows once a command ran 10 s, or at once when it went to the background. */
export const STOP_AFTER_MS = 10000;

/** Cuts a path to its trailing segments within `limit` characters. */
export function shortenPath(path: string, limit = 34): string {
  const parts = path.split(/[/\\]/).filter((p, i) => p !== "" || i === 0);
  if (parts.length <= 1) return path;
  let result = parts[parts.length - 1] ?? "";
  for (let i = parts.length - 2; i >= 0; i -= 1) {
    const candidate = `${parts[i]}/${result}`;
    if (candidate.length + 2 > limit) return `…/${result}`;
    result = candidate;
  }
  return parts.join("/");
}

/** Running tasks first, then the rest, each group newest first. */
export function orderTasks(tasks: BackgroundTask[]): BackgroundTask[] {
  const newestFirst = (a: BackgroundTask, b: BackgroundTask) => b.startedAt - a.startedAt;
  return [
    ...tasks.filter((t) => t.status === "running").sort(newestFirst),
    ...tasks.filter((t) => t.status !== "running").sort(newestFirst),
  ];
}

function batchRank(batch: DevQuestionBatch): number {
  if (batch.status === "streaming") return 0;
  if (batch.status === "pending") return batch.blocking ? 1 : 2;
  return 3;
}

/** Streaming, then pending (blocking first), then answered; each rank newest first. */
export function orderBatches(batches: DevQuestionBatch[]): DevQuestionBatch[] {
  return [...batches].sort((a, b) => batchRank(a) - batchRank(b) || b.createdAt - a.createdAt);
}

export const plural = (n: number, one: string, many = `${one}s`) => (n === 1 ? one : many);

/** "2 sub-agents running". */
export const subagentsRunningText = (n: number) => `${n} ${plural(n, "sub-agent")} running`;

/** A prompt with white space collapsed, cut after 110 characters. */
export function promptPreview(prompt: string): string {
  const flat = prompt.replace(/\s+/g, " ").trim();
  return flat.length > 110 ? `${flat.slice(0, 110)}…` : flat;
}

export function spawnedBy(parent: string | undefined): string {
  if (parent === "main") return "Main Agent";
  if (parent === "ta") return "a testing agent";
  return "Developer Agent";
}

/** How far the code reveal's cursor moves on one tick. */
export function revealAdvance(hidden: number, streaming: boolean): number {
  if (!streaming) return Math.max(18, Math.ceil(hidden / 50));
  if (hidden > 300) return 3;
  if (hidden > 120) return 2;
  return 1;
}

/** The last `count` lines of a text. */
export function lastLines(text: string, count: number): string {
  let index = text.length;
  for (let seen = 0; seen < count; seen += 1) {
    const at = text.lastIndexOf("\n", index - 1);
    if (at < 0) return text;
    index = at;
  }
  return text.slice(index + 1);
}

export const STREAM_PAGE = 8;

/**
 * Which of the stream's events show: the newest page while the reader follows the end
 * (`firstId` null); once they have scrolled up, everything from the event `firstId` on, so new
 * events add rows below instead of pushing the top ones out. An id no longer in the list
 * (the stream was emptied) falls back to the newest page.
 */
export function streamWindow<T extends { id: string }>(
  events: readonly T[],
  firstId: string | null,
  page = STREAM_PAGE,
): { hidden: number; rows: T[] } {
  const at = firstId === null ? -1 : events.findIndex((event) => event.id === firstId);
  const hidden = at >= 0 ? at : Math.max(0, events.length - page);
  return { hidden, rows: events.slice(hidden) };
}

/** The first event to show once a page more of the earlier ones is revealed. */
export function revealEarlier<T extends { id: string }>(
  events: readonly T[],
  hidden: number,
  page = STREAM_PAGE,
): string | null {
  return events[Math.max(0, hidden - page)]?.id ?? null;
}
export const earlierText = (n: number) => `${n} earlier ${plural(n, "entry", "entries")}`;

/** Lines of a long file body that are drawn: those in view and `overscan` either side. */
export function lineWindow(
  count: number,
  scrollTop: number,
  viewportPx: number,
  linePx: number,
  overscan: number,
): { first: number; last: number } {
  const first = Math.min(
    Math.max(0, count - 1),
    Math.max(0, Math.floor(scrollTop / linePx) - overscan),
  );
  const last = Math.min(count, Math.ceil((scrollTop + viewportPx) / linePx) + overscan);
  return { first, last: Math.max(first, last) };
}
