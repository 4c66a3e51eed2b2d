import type {
  Block,
  GateStatus,
  ImageGenImage,
  ImageGenRecord,
  Question,
  QuestionsStatus,
  ThinkingItem,
  ThinkingSegment,
} from "../conversation/messageModel";
import { toSummaryContext } from "./records";

type Rec = Record<string, unknown>;

const isRec = (value: unknown): value is Rec =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const isStr = (value: unknown): value is string => typeof value === "string";

/** Counts what was left out while reading stored content. */
interface Tally {
  dropped: number;
}

/** Keeps the entries `keep` accepts (possibly repaired), counting the others. */
function keepWellFormed<T>(
  value: unknown[],
  tally: Tally,
  keep: (entry: unknown) => T | null,
): T[] {
  const kept: T[] = [];
  for (const entry of value) {
    const result = keep(entry);
    if (result === null) tally.dropped += 1;
    else kept.push(result);
  }
  return kept;
}

const opt = <T>(value: unknown, ok: (v: unknown) => v is T): T | undefined =>
  ok(value) ? value : undefined;
const isNum = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const isBool = (value: unknown): value is boolean => typeof value === "boolean";

/** The fields of `fields` that are present, so that absent ones stay absent. */
function defined<T extends object>(fields: T): T {
  for (const key of Object.keys(fields) as Array<keyof T>) {
    if (fields[key] === undefined) delete fields[key];
  }
  return fields;
}

function thinkingItem(item: unknown, tally: Tally): ThinkingItem | null {
  if (!isRec(item)) return null;
  switch (item.kind) {
    case "said":
    case "reasoning":
      return Array.isArray(item.chunks) && item.chunks.every(isStr)
        ? { kind: item.kind, chunks: item.chunks }
        : null;
    case "tool":
      if (!isStr(item.callId) || !isStr(item.label)) return null;
      return defined({
        kind: "tool" as const,
        callId: item.callId,
        label: item.label,
        active: item.active === true,
        toolName: opt(item.toolName, isStr),
        isError: opt(item.isError, isBool),
      });
    case "image_gen": {
      const gen = imageGen(item.gen, tally);
      return gen === null ? null : { kind: "image_gen", gen };
    }
    case "seam":
      return { kind: "seam" };
    default:
      return null;
  }
}

function thinkingSegment(segment: unknown, tally: Tally): ThinkingSegment | null {
  if (!isRec(segment) || !Array.isArray(segment.items)) return null;
  return defined({
    model: isStr(segment.model) ? segment.model : "",
    round: isNum(segment.round) ? segment.round : 0,
    label: opt(segment.label, isStr),
    items: keepWellFormed(segment.items, tally, (i) => thinkingItem(i, tally)),
  });
}

const GEN_STATES: ReadonlySet<unknown> = new Set(["pending", "done", "cancelled"]);

function imageGen(gen: unknown, tally: Tally): ImageGenRecord | null {
  if (!isRec(gen) || !isStr(gen.blockId) || !Array.isArray(gen.images)) return null;
  const images = keepWellFormed(gen.images, tally, (image): ImageGenImage | null =>
    isRec(image) && isNum(image.index)
      ? defined({
          index: image.index,
          model: opt(image.model, isStr),
          transparent: opt(image.transparent, isBool),
          relPath: opt(image.relPath, isStr),
          basename: opt(image.basename, isStr),
        })
      : null,
  );
  return defined({
    blockId: gen.blockId,
    // A stored generation that never finished is not running any more.
    state: GEN_STATES.has(gen.state) ? (gen.state as ImageGenRecord["state"]) : "cancelled",
    prompt: opt(gen.prompt, isStr),
    count: opt(gen.count, isNum),
    transparent: opt(gen.transparent, isBool),
    model: opt(gen.model, isStr),
    specs: gen.specs,
    cancelWindowSecs: opt(gen.cancelWindowSecs, isNum),
    cancelDeadlineMs: opt(gen.cancelDeadlineMs, isNum),
    images,
  });
}

const GATE_STATUSES: ReadonlySet<unknown> = new Set(["pending", "accepted", "denied"]);
const QUESTIONS_STATUSES: ReadonlySet<unknown> = new Set(["streaming", "pending", "answered"]);

/** One stored block when it has the fields the chat relies on for its type; null otherwise. */
function storedBlock(entry: unknown, tally: Tally): Block | Rec | null {
  if (!isRec(entry) || !isStr(entry.type)) return null;
  switch (entry.type) {
    case "text":
      return isStr(entry.content) ? { type: "text", content: entry.content } : null;
    case "thinking":
      if (!Array.isArray(entry.segments)) return null;
      return defined({
        type: "thinking" as const,
        segments: keepWellFormed(entry.segments, tally, (s) => thinkingSegment(s, tally)),
        live: entry.live === true,
        startedAt: isNum(entry.startedAt) ? entry.startedAt : 0,
        durationMs: opt(entry.durationMs, isNum),
      });
    case "image_gen": {
      const gen = imageGen(entry, tally);
      return gen === null ? null : { type: "image_gen", ...gen };
    }
    case "shimmer_status":
      if (!isStr(entry.toolCallId) || !isStr(entry.text)) return null;
      return defined({
        type: "shimmer_status" as const,
        toolCallId: entry.toolCallId,
        toolName: opt(entry.toolName, isStr),
        text: entry.text,
        active: entry.active === true,
        subItems: entry.subItems,
        isError: opt(entry.isError, isBool),
        output: entry.output,
        outputIsError: opt(entry.outputIsError, isBool),
        toolMeta: entry.toolMeta,
        interrupted: opt(entry.interrupted, isBool),
      });
    case "diff":
      if (!isStr(entry.filename) || !Array.isArray(entry.hunks)) return null;
      return defined({
        type: "diff" as const,
        filename: entry.filename,
        hunks: entry.hunks,
        added: opt(entry.added, isNum),
        removed: opt(entry.removed, isNum),
        loading: opt(entry.loading, isBool),
      });
    case "request_gate":
      // A gate without a request could never be answered and would lock the input.
      if (!isStr(entry.requestId) || entry.requestId === "") return null;
      if (!isStr(entry.requestType) || !GATE_STATUSES.has(entry.status)) return null;
      return {
        type: "request_gate",
        requestId: entry.requestId,
        requestType: entry.requestType,
        displayData: isRec(entry.displayData) ? entry.displayData : {},
        status: entry.status as GateStatus,
      };
    case "agent_questions":
      if (!isStr(entry.batchId) || !Array.isArray(entry.questions)) return null;
      return defined({
        type: "agent_questions" as const,
        batchId: entry.batchId,
        callId: opt(entry.callId, isStr),
        blocking: entry.blocking === true,
        questions: keepWellFormed(entry.questions, tally, (q) =>
          isRec(q) ? (q as Question) : null,
        ),
        status: QUESTIONS_STATUSES.has(entry.status)
          ? (entry.status as QuestionsStatus)
          : "answered",
        answers: entry.answers,
      });
    case "image":
    case "file":
      if (!isStr(entry.filename) || !isStr(entry.path)) return null;
      return {
        type: entry.type,
        filename: entry.filename,
        path: entry.path,
        media_type: isStr(entry.media_type) ? entry.media_type : "",
      };
    case "norb_wiki":
      return defined({
        type: "norb_wiki" as const,
        topic: opt(entry.topic, isStr),
        title: opt(entry.title, isStr),
        content: opt(entry.content, isStr),
        found: opt(entry.found, isBool),
      });
    case "config_diff":
    case "secrets_diff":
      return defined({ type: entry.type, agent: opt(entry.agent, isStr), diff: entry.diff });
    case "step_summary":
      return Array.isArray(entry.steps)
        ? { ...toSummaryContext(entry), type: "step_summary" }
        : null;
    case "worked_for":
      return isStr(entry.label)
        ? { type: "worked_for", label: entry.label, ms: isNum(entry.ms) ? entry.ms : 0 }
        : null;
    case "planner_error":
      return isStr(entry.error)
        ? {
            type: "planner_error",
            error: entry.error,
            status: isStr(entry.status) ? entry.status : "",
            source: isStr(entry.source) ? entry.source : "",
          }
        : null;
    default:
      // Kinds this program does not draw are kept; the list skips them.
      return entry;
  }
}

/**
 * Stored message content to blocks, with the count of stored entries that were
 * not well-formed and were left out. A JSON list is the block list, any other
 * JSON value one text block with its string form, and plain text one text block.
 */
export function readMessageBlocks(content: string): { blocks: Block[]; dropped: number } {
  let value: unknown;
  try {
    value = JSON.parse(content) as unknown;
  } catch {
    return { blocks: [{ type: "text", content }], dropped: 0 };
  }
  if (Array.isArray(value)) {
    const tally: Tally = { dropped: 0 };
    const blocks = keepWellFormed(value, tally, (entry) => storedBlock(entry, tally));
    return { blocks: blocks as unknown as Block[], dropped: tally.dropped };
  }
  if (value !== null && typeof value === "object") {
    return { blocks: [{ type: "text", content }], dropped: 0 };
  }
  return { blocks: [{ type: "text", content: String(value) }], dropped: 0 };
}

/** Stored message content to blocks; entries that are not well-formed are logged and left out. */
export function parseMessageBlocks(content: string): Block[] {
  const { blocks, dropped } = readMessageBlocks(content);
  if (dropped > 0) console.warn(`[WS] Left out ${dropped} malformed stored block entries`);
  return blocks;
}
