import { describe, expect, it } from "vitest";
import type { AgentPreview } from "./devStore";
import { contextFill, exitSchedule } from "./lifecycleModel";
import { draggedPercent, previewText } from "./previewModel";

const preview = (fields: Partial<AgentPreview>): AgentPreview => ({
  activeType: "code",
  streamingContent: "",
  reasoningContent: "",
  flow: [],
  toolActivity: "",
  ...fields,
});

describe("preview text", () => {
  it.each([
    {
      name: "a rule wherever the kind changes",
      entry: preview({
        flow: [
          { kind: "reasoning", text: "think" },
          { kind: "content", text: "answer" },
          { kind: "reasoning", text: "again" },
        ],
      }),
      text: "think\n\n---\n\nanswer\n\n---\n\nagain",
    },
    {
      name: "without a flow, reasoning then answer",
      entry: preview({ reasoningContent: "r", streamingContent: "c" }),
      text: "r\n\n---\n\nc",
    },
    { name: "only an answer", entry: preview({ streamingContent: "c" }), text: "c" },
    { name: "no preview", entry: undefined, text: "" },
  ])("$name", ({ entry, text }) => expect(previewText(entry)).toBe(text));
});

describe("numbers of the sidebar", () => {
  it.each([
    { start: 40, delta: -100, height: 500, percent: 60 },
    { start: 40, delta: 1000, height: 500, percent: 20 },
    { start: 70, delta: -200, height: 500, percent: 80 },
  ])("dragging $delta px from $start % gives $percent %", ({ start, delta, height, percent }) =>
    expect(draggedPercent(start, delta, height)).toBe(percent),
  );

  it.each([
    { tokens: 139_000, budget: 200_000, percent: 70, level: "mid" },
    { tokens: 179_000, budget: 200_000, percent: 90, level: "high" },
    { tokens: 300_000, budget: 200_000, percent: 100, level: "high" },
    { tokens: 10, budget: 200_000, percent: 0, level: "low" },
  ])("context $tokens of $budget", ({ tokens, budget, percent, level }) =>
    expect(contextFill(tokens, budget)).toEqual({ percent, level }),
  );

  it("the rewrite exit takes steps from the bottom, then the groups", () => {
    expect(exitSchedule(3, 2)).toEqual({
      steps: [160, 80, 0],
      groups: [440, 340],
      end: 340,
      finish: 890,
    });
  });
});
