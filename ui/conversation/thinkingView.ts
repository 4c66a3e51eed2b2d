// Texts of a thinking block's head and its condensed item stream.
import type { ThinkingBlock, ThinkingItem } from "./messageModel";
import { formatWorkedDuration } from "./rows";

/** Present tense of a live tool label, e.g. "Read a.ts" → "Reading a.ts". */
export function liveToolText(label: string, toolName: string | undefined): string {
  if (toolName === "read_file" && label.startsWith("Read ")) return `Reading ${label.slice(5)}`;
  if (toolName === "grep" && label.startsWith("Searched for "))
    return `Searching for ${label.slice(13)}...`;
  if (toolName === "glob_files" && label.startsWith("Searched "))
    return `Searching ${label.slice(9)}...`;
  return label;
}

export function thinkingHead(block: ThinkingBlock): string {
  if (block.live) {
    for (let s = block.segments.length - 1; s >= 0; s -= 1) {
      const items = block.segments[s]?.items ?? [];
      for (let i = items.length - 1; i >= 0; i -= 1) {
        const item = items[i];
        if (item?.kind === "tool" && item.active) return liveToolText(item.label, item.toolName);
      }
    }
    return "Thinking";
  }
  return `Thought for ${formatWorkedDuration(block.durationMs ?? 0)}`;
}

/** All items of the block as one stream; neighbouring texts of one kind are joined. */
export function focusedItems(block: ThinkingBlock): ThinkingItem[] {
  const out: ThinkingItem[] = [];
  for (const segment of block.segments) {
    for (const item of segment.items) {
      if (item.kind === "seam") continue;
      const last = out[out.length - 1];
      if ((item.kind === "said" || item.kind === "reasoning") && last?.kind === item.kind) {
        out[out.length - 1] = { kind: item.kind, chunks: [...last.chunks, "\n\n", ...item.chunks] };
      } else {
        out.push(item);
      }
    }
  }
  return out;
}
