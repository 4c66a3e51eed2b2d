// Engine data to the records the stores keep and the views draw. Each reader
// takes `unknown` and returns a well-formed record: what is missing or of the
// wrong type gets its default, lists keep only their well-formed entries.
// Plain functions rather than a schema library: the readers sit on the path of
// every frame, most fields need a default rather than a rejection, and they add
// nothing to the page's bundle.
import type { FindResult } from "../conversation/findStore";
import type { SummaryContext } from "../conversation/messageModel";
import { newUuid } from "../platform/uuid";
import type {
  ChecklistItem,
  RightSidebarTab,
  Step,
  TestingStep,
} from "../workspace/lifecycleStore";
import type { Subagent } from "../workspace/subagentStore";
import type {
  RestoreProgress,
  RewindPoint,
  Timeline,
  TimelineMessage,
} from "../workspace/versionsStore";

type Data = Record<string, unknown>;

const isRecord = (value: unknown): value is Data =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const record = (value: unknown): Data => (isRecord(value) ? value : {});
const str = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);
const num = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/**
 * The value kept under `key` in a table by its own entry only: a name from
 * outside (`constructor`, `toString`, `__proto__`) never finds what every
 * plain object inherits.
 */
export function ownEntry<T>(table: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}

/**
 * A text the Engine sent, or a number's string form; anything else is no text. Never String()
 * of an object: one with its own `toString` that is not a function throws.
 */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

/** An id the Engine gave: a non-empty string, or a number in its string form. */
export function engineId(value: unknown): string | null {
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

export function toStep(raw: unknown): Step {
  const r = record(raw);
  return {
    id: str(r.id) ?? newUuid(),
    milestone: num(r.milestone) ?? 1,
    step_number: num(r.step_number) ?? 0,
    title: str(r.title) ?? "",
    brief: str(r.brief) || null,
    status: str(r.status) ?? "pending",
    progress: num(r.progress) ?? 0,
  };
}

/**
 * The items of a checklist that have a text. Each keeps its place in the
 * Engine's list, which is what a tick names.
 */
export function toChecklist(raw: unknown): ChecklistItem[] {
  const items: ChecklistItem[] = [];
  list(raw).forEach((entry, index) => {
    if (!isRecord(entry) || typeof entry.text !== "string") return;
    const item: ChecklistItem = { index, text: entry.text, checked: entry.checked === true };
    const state = str(entry.state);
    if (state !== undefined) item.state = state;
    items.push(item);
  });
  return items;
}

export function toTestingStep(raw: unknown, id?: string): TestingStep {
  const r = record(raw);
  return {
    id: id ?? str(r.id) ?? newUuid(),
    milestone: num(r.milestone) ?? 1,
    step_number: num(r.step_number) ?? 0,
    test_number: num(r.test_number) ?? 0,
    title: str(r.title) ?? "",
    brief: str(r.brief) || null,
    status: str(r.status) || "pending",
    progress: num(r.progress) ?? 0,
    checklist: toChecklist(r.checklist),
  };
}

const SIDEBAR_TABS: ReadonlySet<string> = new Set<RightSidebarTab>([
  "milestones",
  "versions",
  "secrets",
  "config",
]);

/** The right sidebar's tab the Engine names, by its older names too; null for any other. */
export function sidebarTabFromEngine(tab: string): RightSidebarTab | null {
  if (tab === "phases" || tab === "steps") return "milestones";
  if (tab === "timeline") return "versions";
  return SIDEBAR_TABS.has(tab) ? (tab as RightSidebarTab) : null;
}

/** A sub-agent record with only the fields of the types the panels use. */
export function toSubagent(raw: unknown): Subagent {
  const r = record(raw);
  const entry: Subagent = { id: engineId(r.id) ?? "" };
  const parent = str(r.parent);
  if (parent !== undefined) entry.parent = parent;
  const projectId = str(r.project_id);
  if (projectId !== undefined) entry.projectId = projectId;
  const model = str(r.model);
  if (model !== undefined) entry.model = model;
  const prompt = str(r.prompt);
  if (prompt !== undefined) entry.prompt = prompt;
  const skillLabel = str(r.skill_label);
  if (skillLabel !== undefined) entry.skillLabel = skillLabel;
  const startedAt = num(r.started_at);
  if (startedAt !== undefined) entry.startedAt = startedAt;
  return entry;
}

/** A rewind point with an id, or null; the optional fields are kept when of their type. */
export function toRewindPoint(raw: unknown): RewindPoint | null {
  if (!isRecord(raw)) return null;
  const id = engineId(raw.id);
  if (id === null) return null;
  const point: RewindPoint = { id };
  for (const key of ["kind", "title", "created_at", "phase"] as const) {
    const value = str(raw[key]);
    if (value !== undefined) point[key] = value;
  }
  for (const key of ["anchor_message_id", "gate_request_id"] as const) {
    const value = raw[key];
    if (value === null) point[key] = null;
    else if (typeof value === "string") point[key] = value;
  }
  for (const key of ["abandoned", "has_changes"] as const) {
    if (typeof raw[key] === "boolean") point[key] = raw[key];
  }
  for (const key of ["lines_added", "lines_removed", "files_changed"] as const) {
    const value = num(raw[key]);
    if (value !== undefined) point[key] = value;
  }
  if (Array.isArray(raw.hidden_ids)) {
    point.hidden_ids = raw.hidden_ids.filter((h): h is string => typeof h === "string");
  }
  return point;
}

/** The steps a change summary is about, with the rest of the context as the Engine sent it. */
export function toSummaryContext(raw: unknown): SummaryContext {
  const r = record(raw);
  const steps = list(r.steps).flatMap((entry) => {
    const s = record(entry);
    const step = num(s.step);
    return step === undefined ? [] : [{ step, title: str(s.title) ?? "" }];
  });
  const context: SummaryContext = { ...r, steps, batch: r.batch === true };
  const milestone = num(r.milestone);
  if (milestone !== undefined) context.milestone = milestone;
  else delete context.milestone;
  return context;
}

function toTimelineMessage(raw: unknown): TimelineMessage | null {
  if (!isRecord(raw)) return null;
  const id = engineId(raw.id);
  if (id === null) return null;
  const message: TimelineMessage = {
    id,
    role: str(raw.role) ?? "assistant",
    created_at: str(raw.created_at) ?? "",
    content:
      typeof raw.content === "string"
        ? raw.content
        : raw.content === undefined || raw.content === null
          ? ""
          : JSON.stringify(raw.content),
  };
  const agent = str(raw.agent);
  if (agent !== undefined) message.agent = agent;
  if (raw.hidden === true) message.hidden = true;
  return message;
}

const present = <T>(value: T | null): value is T => value !== null;

/** The project's history as the versions window shows it. */
export function toTimeline(raw: unknown): Timeline {
  const r = record(raw);
  return {
    points: list(r.points).map(toRewindPoint).filter(present),
    messages: list(r.messages).map(toTimelineMessage).filter(present),
    currentPointId: str(r.current_point_id) ?? null,
    gitAvailable: r.git_available !== false,
    steps: list(r.steps).map(toStep),
    currentPhase: str(r.current_phase) ?? "discussion",
    agentsBusy: r.agents_busy === true,
  };
}

/** How far a restore of the project's history has come. */
export function toRestoreProgress(raw: unknown): RestoreProgress {
  const r = record(raw);
  const progress: RestoreProgress = {};
  const phase = str(r.phase);
  if (phase !== undefined) progress.phase = phase;
  const received = num(r.received);
  if (received !== undefined) progress.received = received;
  const total = num(r.total);
  if (total !== undefined) progress.total = total;
  return progress;
}

/** A search hit with the id of its message; null without one. */
export function toFindResult(raw: unknown): FindResult | null {
  const r = record(raw);
  const id = engineId(r.id);
  if (id === null) return null;
  const result: FindResult = { id, role: str(r.role) ?? "assistant", snippet: textOf(r.snippet) };
  const agent = str(r.agent);
  if (agent !== undefined) result.agent = agent;
  return result;
}
