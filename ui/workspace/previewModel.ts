// The text a preview panel shows and how long a finished panel stays.
import type { AgentPreview } from "./devStore";

const RULE = "\n\n---\n\n";

/** The preview's Markdown: its pieces in arrival order, a rule wherever reasoning and answer meet. */
export function previewText(preview: AgentPreview | undefined): string {
  if (!preview) return "";
  if (preview.flow.length > 0) {
    let text = "";
    preview.flow.forEach((piece, i) => {
      const before = preview.flow[i - 1];
      if (before && before.kind !== piece.kind) text += RULE;
      text += piece.text;
    });
    return text;
  }
  return [preview.reasoningContent, preview.streamingContent].filter((t) => t !== "").join(RULE);
}

/**
 * Finished paragraphs are drawn in blocks of this many, and blocks in shelves of this many
 * blocks: a frame then re-renders and lays out one open shelf and one open block, not every
 * paragraph of a long answer.
 */
export const PARAGRAPH_BLOCK = 16;

/** `list` cut into consecutive runs of `size`, the last one possibly shorter. */
export function runsOf<T>(list: readonly T[], size: number): T[][] {
  const runs: T[][] = [];
  for (let i = 0; i < list.length; i += size) runs.push(list.slice(i, i + size));
  return runs;
}

/** A panel that has nothing to show any more stays this long, then plays its exit. */
export const PANEL_LINGER_MS = 3000;
/** ... and is gone this long after it stopped having anything to show. */
export const PANEL_GONE_MS = 3400;

export const PANEL_MIN_PERCENT = 20;
export const PANEL_MAX_PERCENT = 80;

/** The panel height after a drag of its top edge by `deltaY` pixels (up is negative). */
export function draggedPercent(start: number, deltaY: number, sidebarHeight: number): number {
  if (sidebarHeight <= 0) return start;
  const next = start - (deltaY / sidebarHeight) * 100;
  return Math.min(PANEL_MAX_PERCENT, Math.max(PANEL_MIN_PERCENT, next));
}
