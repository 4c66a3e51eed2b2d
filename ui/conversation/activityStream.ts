// Activity streams: chronological rows of an agent's work, where reasoning
// accumulates in the newest live reasoning row until another row is pushed.
import type { TextKind, ThinkingSegment } from "./messageModel";
import { addSeam, appendSegmentText, updateSegmentTool } from "./thinking";

export interface ReasoningEvent {
  kind: "reasoning";
  id: string;
  createdAt: number;
  live: boolean;
  startedAt: number;
  durationMs?: number;
  segments: ThinkingSegment[];
}

export interface CodeEvent {
  kind: "code";
  id: string;
  createdAt: number;
  filePath: string;
  content: string;
  /** "error" when the write or edit failed. */
  status: "streaming" | "done" | "error";
  writing?: boolean;
  hunks?: unknown[];
  added?: number;
  removed?: number;
}

export interface TerminalEvent {
  kind: "terminal";
  id: string;
  createdAt: number;
  command: string;
  timeoutS?: number;
  /** The output's last characters (see capOutput). */
  output: string;
  /** Every character streamed so far, also those dropped from the front of `output`. */
  outputLength?: number;
  status: "running" | "done" | "error";
  exitCode?: number | null;
  durationMs?: number;
  backgrounded?: boolean;
  killed?: boolean;
}

export interface BackgroundEvent {
  kind: "background";
  id: string;
  createdAt: number;
  title?: string;
  mode?: string;
  status?: string;
  output?: unknown;
  file?: unknown;
}

export interface QuestionEvent {
  kind: "question";
  id: string;
  createdAt: number;
  batchId: string;
  blocking: boolean;
  status: "pending" | "answered";
}

export interface ToolEvent {
  kind: "tool";
  id: string;
  createdAt: number;
  toolName: string;
  label: string;
  status: "running" | "done";
}

export type StreamEvent =
  ReasoningEvent | CodeEvent | TerminalEvent | BackgroundEvent | QuestionEvent | ToolEvent;

/** Fields merged into an event by id; `kind` never changes. */
export type StreamEventPatch = { [key: string]: unknown };

export function newReasoningEvent(now: number): ReasoningEvent {
  return {
    kind: "reasoning",
    id: `r-${now}${Math.random()}`,
    createdAt: now,
    live: true,
    startedAt: now,
    segments: [],
  };
}

function isLiveReasoning(event: StreamEvent | undefined): event is ReasoningEvent {
  return event !== undefined && event.kind === "reasoning" && event.live;
}

/** Closes the last event when it is live reasoning. */
export function closeLastReasoning<E extends StreamEvent>(list: E[], now: number): E[] {
  const last = list[list.length - 1];
  if (!isLiveReasoning(last)) return list;
  const next = list.slice();
  next[next.length - 1] = { ...last, live: false, durationMs: now - last.startedAt } as E;
  return next;
}

/** Applies `change` to the last event's segments when it is live reasoning, else to a new one. */
export function withLiveReasoning<E extends StreamEvent>(
  list: E[],
  now: number,
  change: (segments: ThinkingSegment[]) => ThinkingSegment[],
): E[] {
  const last = list[list.length - 1];
  if (isLiveReasoning(last)) {
    const next = list.slice();
    next[next.length - 1] = { ...last, segments: change(last.segments) } as E;
    return next;
  }
  const event = newReasoningEvent(now);
  return [...list, { ...event, segments: change(event.segments) } as E];
}

export function appendReasoningText<E extends StreamEvent>(
  list: E[],
  now: number,
  model: string,
  round: number,
  kind: TextKind,
  text: string,
  label?: string,
): E[] {
  if (text === "") return list;
  return withLiveReasoning(list, now, (segments) =>
    appendSegmentText(segments, model, round, kind, text, label),
  );
}

/** Closes the tool item of `callId` in every reasoning event. */
export function closeReasoningTool<E extends StreamEvent>(
  list: E[],
  callId: string,
  label: string | undefined,
  isError?: boolean,
): E[] {
  let changed = false;
  const next = list.map((event) => {
    if (event.kind !== "reasoning") return event;
    const segments = updateSegmentTool(event.segments, callId, label, false, isError);
    if (segments === event.segments) return event;
    changed = true;
    return { ...event, segments };
  });
  return changed ? next : list;
}

/** Adds a seam to the last segment of the last reasoning event. */
export function seamLastReasoning<E extends StreamEvent>(list: E[]): E[] {
  for (let i = list.length - 1; i >= 0; i -= 1) {
    const event = list[i];
    if (event?.kind !== "reasoning") continue;
    const segments = addSeam(event.segments);
    if (segments === event.segments) return list;
    const next = list.slice();
    next[i] = { ...event, segments } as E;
    return next;
  }
  return list;
}

export function patchEvent<E extends StreamEvent>(
  list: E[],
  id: string,
  patch: StreamEventPatch,
): E[] {
  const index = list.findIndex((event) => event.id === id);
  if (index < 0) return list;
  const next = list.slice();
  next[index] = { ...(list[index] as E), ...patch, kind: (list[index] as E).kind } as E;
  return next;
}
