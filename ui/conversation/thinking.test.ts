import { describe, expect, it } from "vitest";
import type { Block, ThinkingBlock, ThinkingSegment } from "./messageModel";
import {
  addSeam,
  appendSegmentText,
  compactChunks,
  ensureSegment,
  ensureThinkingBlock,
  updateSegmentTool,
} from "./thinking";

const text = (content: string): Block => ({ type: "text", content });
const thinking = (segments: ThinkingSegment[] = []): ThinkingBlock => ({
  type: "thinking",
  segments,
  live: true,
  startedAt: 1,
});

describe("thinking block placement", () => {
  it.each([
    {
      name: "inserts a new block before the trailing empty text blocks",
      blocks: [text("hi"), text(""), text("")],
      index: 1,
      inserted: true,
    },
    {
      name: "reuses a thinking block that ends the message past empty text",
      blocks: [thinking(), text("")],
      index: 0,
      inserted: false,
    },
    {
      name: "starts a new block after spoken text",
      blocks: [thinking(), text("said something")],
      index: 2,
      inserted: true,
    },
    { name: "starts a block in an empty message", blocks: [], index: 0, inserted: true },
  ])("$name", ({ blocks, index, inserted }) => {
    const result = ensureThinkingBlock(blocks, 5);
    expect(result.index).toBe(index);
    expect(result.blocks[index]?.type).toBe("thinking");
    expect(result.blocks.length).toBe(blocks.length + (inserted ? 1 : 0));
  });
});

describe("thinking segments", () => {
  it("finds a segment by model and round, the last match winning, and gives it a late label", () => {
    const segments: ThinkingSegment[] = [
      { model: "a", round: 1, items: [] },
      { model: "a", round: 1, items: [] },
    ];
    const { segments: next, index } = ensureSegment(segments, "a", 1, "Round one");
    expect(index).toBe(1);
    expect(next[1]?.label).toBe("Round one");
    expect(next[0]?.label).toBeUndefined();
  });

  it("appends same-kind text to the last item and starts an item on a change of kind", () => {
    let segments = appendSegmentText([], "m", 0, "said", "Hello");
    segments = appendSegmentText(segments, "m", 0, "said", " there");
    expect(segments).toEqual([
      { model: "m", round: 0, items: [{ kind: "said", chunks: ["Hello", " there"] }] },
    ]);
  });

  it("opens a new segment for reasoning that follows speech", () => {
    let segments = appendSegmentText([], "m", 0, "reasoning", "think");
    segments = appendSegmentText(segments, "m", 0, "said", "say");
    segments = appendSegmentText(segments, "m", 0, "reasoning", "more");
    segments = appendSegmentText(segments, "m", 0, "reasoning", " thinking");
    expect(segments.map((s) => s.items)).toEqual([
      [
        { kind: "reasoning", chunks: ["think"] },
        { kind: "said", chunks: ["say"] },
      ],
      [{ kind: "reasoning", chunks: ["more", " thinking"] }],
    ]);
  });

  it("keeps 201 reasoning chunks of one item as 51 without losing text", () => {
    let segments: ThinkingSegment[] = [];
    const pieces = Array.from({ length: 201 }, (_, i) => `c${i};`);
    for (const piece of pieces) segments = appendSegmentText(segments, "m", 1, "reasoning", piece);
    const item = segments[0]?.items[0];
    expect(item?.kind).toBe("reasoning");
    const chunks = item && "chunks" in item ? item.chunks : [];
    expect(chunks).toHaveLength(51);
    expect(chunks.join("")).toBe(pieces.join(""));
    expect(chunks.slice(1)).toEqual(pieces.slice(-50));
  });

  it.each([
    { length: 200, kept: 200 },
    { length: 201, kept: 51 },
    { length: 10, kept: 10 },
  ])("compacts $length chunks to $kept", ({ length, kept }) => {
    expect(compactChunks(Array.from({ length }, () => "x"))).toHaveLength(kept);
  });

  it("updates a tool item in whichever segment holds it, and leaves others untouched", () => {
    const segments: ThinkingSegment[] = [
      {
        model: "m",
        round: 0,
        items: [{ kind: "tool", callId: "c1", label: "Read", active: true }],
      },
      {
        model: "m",
        round: 1,
        items: [{ kind: "tool", callId: "c2", label: "Grep", active: true }],
      },
    ];
    const next = updateSegmentTool(segments, "c2", "Grepped", false, true);
    expect(next[0]).toBe(segments[0]);
    expect(next[1]?.items[0]).toEqual({
      kind: "tool",
      callId: "c2",
      label: "Grepped",
      active: false,
      isError: true,
    });
    expect(updateSegmentTool(segments, "missing", "x", false)).toBe(segments);
  });

  it("adds one seam to the last segment", () => {
    const segments: ThinkingSegment[] = [{ model: "m", round: 1, items: [] }];
    const once = addSeam(segments);
    expect(addSeam(once)).toBe(once);
    expect(once[0]?.items).toEqual([{ kind: "seam" }]);
  });
});
