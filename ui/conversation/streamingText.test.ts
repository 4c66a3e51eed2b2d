import { describe, expect, it } from "vitest";
import type { Block, Message } from "./messageModel";
import { onlyStreamingTextChanged, textOfBlock } from "./streamingText";

const tool: Block = {
  type: "shimmer_status",
  toolCallId: "c1",
  toolName: "read_file",
  text: "Read a.ts",
  active: false,
};
const text = (content: string): Block => ({ type: "text", content });
const message = (id: string, blocks: Block[], extra: Partial<Message> = {}): Message => ({
  id,
  role: "assistant",
  blocks,
  createdAt: "2026-01-01T00:00:00Z",
  ...extra,
});

const older = message("m1", [text("Earlier reply")]);
const streaming = message("s", [tool, text("Hello wo")]);
const prev = [older, streaming];
const withLast = (change: (m: Message) => Message) => [older, change(streaming)];

describe("onlyStreamingTextChanged", () => {
  it.each<[string, Message[], string | null, boolean]>([
    ["the same list", prev, "s", true],
    [
      "a token appended",
      withLast((m) => ({ ...m, blocks: [tool, text("Hello world")] })),
      "s",
      true,
    ],
    [
      "no stream running",
      withLast((m) => ({ ...m, blocks: [tool, text("Hello world")] })),
      null,
      false,
    ],
    [
      "another message streaming",
      withLast((m) => ({ ...m, blocks: [tool, text("Hello world")] })),
      "m1",
      false,
    ],
    [
      "the last block no longer text",
      withLast((m) => ({ ...m, blocks: [tool, { ...tool, toolCallId: "c2" }] })),
      "s",
      false,
    ],
    [
      "a new block",
      withLast((m) => ({ ...m, blocks: [tool, text("Hello wo"), tool] })),
      "s",
      false,
    ],
    [
      "an earlier block changed",
      withLast((m) => ({ ...m, blocks: [{ ...tool, active: true }, text("Hello world")] })),
      "s",
      false,
    ],
    ["a field beside the blocks", withLast((m) => ({ ...m, revertedTimeline: true })), "s", false],
    ["a message added", [...prev, message("n", [])], "s", false],
    ["an older message changed", [message("m1", [text("Edited")]), streaming], "s", false],
  ])("%s", (_, next, streamingId, expected) => {
    expect(onlyStreamingTextChanged(prev, next, streamingId)).toBe(expected);
  });
});

describe("textOfBlock", () => {
  it("reads a text block and nothing else", () => {
    expect(textOfBlock(prev, "s", 1)).toBe("Hello wo");
    expect(textOfBlock(prev, "s", 0)).toBeNull();
    expect(textOfBlock(prev, "gone", 1)).toBeNull();
  });
});
