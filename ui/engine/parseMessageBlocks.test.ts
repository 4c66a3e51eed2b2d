import { describe, expect, it } from "vitest";
import { parseMessageBlocks } from "./parseMessageBlocks";

describe("parseMessageBlocks", () => {
  it.each([
    { content: "hello", blocks: [{ type: "text", content: "hello" }] },
    { content: "5", blocks: [{ type: "text", content: "5" }] },
    { content: '"quoted"', blocks: [{ type: "text", content: "quoted" }] },
    { content: "true", blocks: [{ type: "text", content: "true" }] },
    { content: '{"a":1}', blocks: [{ type: "text", content: '{"a":1}' }] },
    {
      content: '[{"type":"text","content":"hi"},{"type":"worked_for","label":"1s","ms":1}]',
      blocks: [
        { type: "text", content: "hi" },
        { type: "worked_for", label: "1s", ms: 1 },
      ],
    },
    { content: "", blocks: [{ type: "text", content: "" }] },
    {
      content: '[null,3,"x",{"type":"text"},{"type":"text","content":"kept"}]',
      blocks: [{ type: "text", content: "kept" }],
    },
  ])("$content", ({ content, blocks }) => {
    expect(parseMessageBlocks(content)).toEqual(blocks);
  });
});
