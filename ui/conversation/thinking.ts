// Thinking segments: where reasoning, speech and tool activity of a run go.
// Shared by the chat messages, the developer reasoning tab and the activity
// streams, which all keep the same segment model.
import type {
  Block,
  ImageGenRecord,
  TextKind,
  ThinkingBlock,
  ThinkingItem,
  ThinkingSegment,
} from "./messageModel";

/** Above this many chunks an item folds all but the newest ones into one. */
export const CHUNK_LIMIT = 200;
export const CHUNKS_KEPT = 50;

export function compactChunks(chunks: string[]): string[] {
  if (chunks.length <= CHUNK_LIMIT) return chunks;
  const cut = chunks.length - CHUNKS_KEPT;
  return [chunks.slice(0, cut).join(""), ...chunks.slice(cut)];
}

function lastSegmentIndex(segments: ThinkingSegment[], model: string, round: number): number {
  for (let i = segments.length - 1; i >= 0; i -= 1) {
    const segment = segments[i];
    if (segment && segment.model === model && segment.round === round) return i;
  }
  return -1;
}

function newSegment(model: string, round: number, label: string | undefined): ThinkingSegment {
  return label ? { model, round, label, items: [] } : { model, round, items: [] };
}

/** The segment for (model, round), the last match winning; appended when missing. */
export function ensureSegment(
  segments: ThinkingSegment[],
  model: string,
  round: number,
  label?: string,
): { segments: ThinkingSegment[]; index: number } {
  const index = lastSegmentIndex(segments, model, round);
  if (index < 0) {
    return { segments: [...segments, newSegment(model, round, label)], index: segments.length };
  }
  const segment = segments[index] as ThinkingSegment;
  if (!segment.label && label) {
    const next = segments.slice();
    next[index] = { ...segment, label };
    return { segments: next, index };
  }
  return { segments, index };
}

function replaceAt<T>(list: T[], index: number, value: T): T[] {
  const next = list.slice();
  next[index] = value;
  return next;
}

/** Appends text of one kind to the (model, round) segment. */
export function appendSegmentText(
  segments: ThinkingSegment[],
  model: string,
  round: number,
  kind: TextKind,
  text: string,
  label?: string,
): ThinkingSegment[] {
  let { segments: next, index } = ensureSegment(segments, model, round, label);
  let segment = next[index] as ThinkingSegment;
  // Reasoning that follows a spoken part opens a fresh segment so it reads after it.
  if (kind === "reasoning" && segment.items.some((item) => item.kind === "said")) {
    segment = newSegment(model, round, segment.label ?? label);
    next = [...next, segment];
    index = next.length - 1;
  }
  const items = segment.items;
  const last = items[items.length - 1];
  let nextItems: ThinkingItem[];
  if (last && last.kind === kind) {
    nextItems = replaceAt(items, items.length - 1, {
      kind,
      chunks: compactChunks([...last.chunks, text]),
    });
  } else {
    nextItems = [...items, { kind, chunks: [text] }];
  }
  return replaceAt(next, index, { ...segment, items: nextItems });
}

export function startSegment(
  segments: ThinkingSegment[],
  model: string,
  round: number,
  label?: string,
): ThinkingSegment[] {
  return ensureSegment(segments, model, round, label).segments;
}

export function addSegmentTool(
  segments: ThinkingSegment[],
  model: string,
  round: number,
  callId: string,
  label: string,
  toolName?: string,
  segmentLabel?: string,
): ThinkingSegment[] {
  const { segments: next, index } = ensureSegment(segments, model, round, segmentLabel);
  const segment = next[index] as ThinkingSegment;
  const item: ThinkingItem = { kind: "tool", callId, label, active: true };
  if (toolName !== undefined) item.toolName = toolName;
  return replaceAt(next, index, { ...segment, items: [...segment.items, item] });
}

/** Updates the tool item of `callId` in any segment; the same list when there is none. */
export function updateSegmentTool(
  segments: ThinkingSegment[],
  callId: string,
  label: string | undefined,
  active: boolean,
  isError?: boolean,
): ThinkingSegment[] {
  let changed = false;
  const next = segments.map((segment) => {
    let touched = false;
    const items = segment.items.map((item) => {
      if (item.kind !== "tool" || item.callId !== callId) return item;
      touched = true;
      const updated = { ...item, active };
      if (label !== undefined) updated.label = label;
      if (isError !== undefined) updated.isError = isError;
      return updated;
    });
    if (!touched) return segment;
    changed = true;
    return { ...segment, items };
  });
  return changed ? next : segments;
}

/** Adds a seam to the last segment unless it already ends with one. */
export function addSeam(segments: ThinkingSegment[]): ThinkingSegment[] {
  const last = segments[segments.length - 1];
  if (!last) return segments;
  if (last.items[last.items.length - 1]?.kind === "seam") return segments;
  return replaceAt(segments, segments.length - 1, {
    ...last,
    items: [...last.items, { kind: "seam" }],
  });
}

export function addSegmentImageGen(
  segments: ThinkingSegment[],
  gen: ImageGenRecord,
): ThinkingSegment[] {
  const last = segments[segments.length - 1];
  if (!last) return segments;
  return replaceAt(segments, segments.length - 1, {
    ...last,
    items: [...last.items, { kind: "image_gen", gen }],
  });
}

export function newThinkingBlock(now: number): ThinkingBlock {
  return { type: "thinking", segments: [], live: true, startedAt: now };
}

export function finishThinking(block: ThinkingBlock, now: number): ThinkingBlock {
  if (!block.live) return block;
  return { ...block, live: false, durationMs: now - block.startedAt };
}

function isEmptyText(block: Block | undefined): boolean {
  return block !== undefined && block.type === "text" && block.content === "";
}

/** Index just past the last block that is not an empty text block. */
export function trailingEmptyTextStart(blocks: Block[]): number {
  let i = blocks.length;
  while (i > 0 && isEmptyText(blocks[i - 1])) i -= 1;
  return i;
}

/**
 * The message's current thinking block: the last block (past trailing empty
 * text blocks) when it is thinking; otherwise a new live one inserted before
 * those empty text blocks.
 */
export function ensureThinkingBlock(
  blocks: Block[],
  now: number,
): { blocks: Block[]; index: number } {
  const end = trailingEmptyTextStart(blocks);
  const candidate = blocks[end - 1];
  if (candidate && candidate.type === "thinking") return { blocks, index: end - 1 };
  const next = blocks.slice();
  next.splice(end, 0, newThinkingBlock(now));
  return { blocks: next, index: end };
}

/** Applies `change` to the message's current thinking block (made when missing). */
export function withThinkingBlock(
  blocks: Block[],
  now: number,
  change: (segments: ThinkingSegment[]) => ThinkingSegment[],
): Block[] {
  const { blocks: next, index } = ensureThinkingBlock(blocks, now);
  const block = next[index] as ThinkingBlock;
  const segments = change(block.segments);
  const result = next === blocks ? blocks.slice() : next;
  result[index] = { ...block, segments };
  return result;
}
