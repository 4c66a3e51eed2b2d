import type { Block } from "../conversation/messageModel";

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

function thinkingItem(item: unknown, tally: Tally): Rec | null {
  if (!isRec(item)) return null;
  switch (item.kind) {
    case "said":
    case "reasoning":
      return Array.isArray(item.chunks) && item.chunks.every(isStr) ? item : null;
    case "tool":
      return isStr(item.callId) && isStr(item.label) ? item : null;
    case "image_gen": {
      const gen = imageGen(item.gen, tally);
      return gen === null ? null : { ...item, gen };
    }
    case "seam":
      return item;
    default:
      return null;
  }
}

function thinkingSegment(segment: unknown, tally: Tally): Rec | null {
  if (!isRec(segment) || !Array.isArray(segment.items)) return null;
  return { ...segment, items: keepWellFormed(segment.items, tally, (i) => thinkingItem(i, tally)) };
}

function imageGen(gen: unknown, tally: Tally): Rec | null {
  if (!isRec(gen) || !isStr(gen.blockId) || !Array.isArray(gen.images)) return null;
  const images = keepWellFormed(gen.images, tally, (image) =>
    isRec(image) && typeof image.index === "number" ? image : null,
  );
  return { ...gen, images };
}

/** One stored block when it has the fields the chat relies on for its type; null otherwise. */
function storedBlock(entry: unknown, tally: Tally): Rec | null {
  if (!isRec(entry) || !isStr(entry.type)) return null;
  switch (entry.type) {
    case "text":
      return isStr(entry.content) ? entry : null;
    case "thinking":
      if (!Array.isArray(entry.segments)) return null;
      return {
        ...entry,
        segments: keepWellFormed(entry.segments, tally, (s) => thinkingSegment(s, tally)),
      };
    case "image_gen":
      return imageGen(entry, tally);
    case "shimmer_status":
      return isStr(entry.toolCallId) && isStr(entry.text) ? entry : null;
    case "diff":
      return isStr(entry.filename) && Array.isArray(entry.hunks) ? entry : null;
    case "request_gate":
      // A gate without a request could never be answered and would lock the input.
      if (!isStr(entry.requestId) || entry.requestId === "") return null;
      if (!isStr(entry.requestType) || !isStr(entry.status)) return null;
      return isRec(entry.displayData) ? entry : { ...entry, displayData: {} };
    case "agent_questions":
      if (!isStr(entry.batchId) || !Array.isArray(entry.questions)) return null;
      return {
        ...entry,
        questions: keepWellFormed(entry.questions, tally, (q) => (isRec(q) ? q : null)),
      };
    case "image":
    case "file":
      return isStr(entry.filename) && isStr(entry.path) ? entry : null;
    case "step_summary":
      return Array.isArray(entry.steps) ? entry : null;
    case "worked_for":
      return isStr(entry.label) ? entry : null;
    case "planner_error":
      return isStr(entry.error) ? entry : null;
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
