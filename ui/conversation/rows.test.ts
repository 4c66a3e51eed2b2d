import { describe, expect, it } from "vitest";
import type { Message } from "./messageModel";
import {
  formatWorkedDuration,
  hasDoubleLogo,
  headerText,
  isWorkedForRow,
  shouldKeepTail,
  stepSummaryTexts,
} from "./rows";

const msg = (fields: Partial<Message>): Message => ({
  id: "m",
  role: "assistant",
  blocks: [],
  createdAt: "2026-01-01T00:00:00Z",
  ...fields,
});

describe("rows", () => {
  it.each([
    [0, "1s"],
    [1499, "1s"],
    [1500, "2s"],
    [65_000, "1m 5s"],
    [3_600_000, "1h 0m 0s"],
    [3_723_400, "1h 2m 3s"],
  ])("%i ms worked is %s", (ms, text) => expect(formatWorkedDuration(ms)).toBe(text));

  it.each([
    [msg({ role: "user" }), "YOU"],
    [msg({ role: "system" }), "SYSTEM"],
    [msg({}), "MAIN AGENT"],
    [msg({ agent: "designer" }), "DESIGNER AGENT"],
  ])("header %#", (message, text) => expect(headerText(message)).toBe(text));

  it("draws the double logo for main-agent messages with thinking only", () => {
    const thinking = { type: "thinking" as const, segments: [], live: false, startedAt: 0 };
    expect(hasDoubleLogo(msg({ blocks: [thinking] }))).toBe(true);
    expect(hasDoubleLogo(msg({ agent: "dev", blocks: [thinking] }))).toBe(false);
    expect(hasDoubleLogo(msg({ blocks: [{ type: "text", content: "x" }] }))).toBe(false);
  });

  it("treats only a lone worked_for block as a one-line row", () => {
    const worked = { type: "worked_for" as const, label: "Main", ms: 2000 };
    expect(isWorkedForRow(msg({ blocks: [worked] }))).toBe(true);
    expect(
      isWorkedForRow(msg({ role: "user", blocks: [worked, { type: "text", content: "x" }] })),
    ).toBe(false);
  });

  it.each([
    [{ steps: [{ step: 3, title: "Login page" }], batch: false }, "Step 3 built", "Login page"],
    [
      { steps: [{ step: 3, title: "" }], batch: false, milestone: 2 },
      "Step 3 built",
      "Milestone 2",
    ],
    [
      {
        steps: [
          { step: 4, title: "a" },
          { step: 6, title: "b" },
        ],
        batch: true,
        milestone: 1,
      },
      "Steps 4–6 built",
      "Milestone 1",
    ],
  ])("step summary %#", (fields, title, subtitle) => {
    expect(stepSummaryTexts({ type: "step_summary", ...fields })).toEqual({ title, subtitle });
  });

  it.each([
    [46, 0, false, true],
    [45, 0, false, false],
    [46, 61, false, false],
    [46, 60, false, true],
    [80, 0, true, false],
  ])("keep-tail with %i messages, %i px from the bottom, loading %s: %s", (n, d, loading, keep) => {
    expect(shouldKeepTail(n, d, loading)).toBe(keep);
  });
});
