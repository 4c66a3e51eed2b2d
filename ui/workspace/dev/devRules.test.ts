import { describe, expect, it } from "vitest";
import type { DevActivity, CommandSession } from "../devStore";
import {
  batchAge,
  commandMeter,
  lineWindow,
  commandTime,
  dockPausedText,
  dockStatusItems,
  dockVisibility,
  helperElapsed,
  lastLines,
  orderBatches,
  orderTasks,
  promptPreview,
  revealAdvance,
  shortenPath,
  streamPausedText,
  taskDuration,
} from "./devRules";

describe("dock visibility", () => {
  it.each([
    // layout, phase, panel, groups -> present, open, terminal only
    ["dock", true, false, false, true, true, false],
    ["dock", false, true, true, true, true, false],
    ["dock", false, false, true, true, false, false],
    ["dock", false, false, false, false, false, false],
    ["stream", true, false, false, false, false, true],
    ["stream", true, true, false, true, true, true],
    ["stream", false, false, true, true, false, true],
  ] as const)(
    "%s layout, phase %s, panel %s, groups %s",
    (layout, devPhaseActive, panelOpen, anyTerminalGroups, present, open, terminalOnly) => {
      expect(dockVisibility({ layout, devPhaseActive, panelOpen, anyTerminalGroups })).toEqual({
        present,
        open,
        terminalOnly,
      });
    },
  );
});

describe("dock status area", () => {
  const active: DevActivity = {
    id: "a",
    toolName: "Bash",
    label: "x",
    timestamp: 0,
    status: "active",
  };
  const running: CommandSession = { id: "s", command: "x", output: "", startTime: 0 };
  const base = {
    devStatus: null as string | null,
    devNotesUpdated: false,
    paused: false,
    retrying: false,
    activities: [] as DevActivity[],
    sessions: [] as CommandSession[],
  };
  it.each([
    ["idle shows nothing", {}, []],
    ["a running tool offers Cancel", { activities: [active] }, ["cancel"]],
    ["a running command offers Cancel", { sessions: [running] }, ["cancel"]],
    ["notes while working", { devNotesUpdated: true, sessions: [running] }, ["notes", "cancel"]],
    ["notes hide once the run is over", { devNotesUpdated: true, devStatus: "dev_complete" }, []],
    [
      "calling the planner has no Cancel",
      { devStatus: "calling_planner", activities: [active] },
      ["planner"],
    ],
    ["cancelled", { devStatus: "dev_cancelled", activities: [active] }, ["cancelled"]],
    ["error with retry", { devStatus: "dev_error" }, ["error"]],
    ["retrying while working", { retrying: true, activities: [active] }, ["retry", "cancel"]],
    [
      "paused hides error, retry and cancel",
      { devStatus: "dev_error", paused: true, retrying: true, activities: [active] },
      ["paused"],
    ],
  ])("%s", (_name, fields, items) => {
    expect(dockStatusItems({ ...base, ...fields })).toEqual(items);
  });

  it.each([
    [
      { runId: "r", cause: "round_cap" },
      "round cap reached — the build hit its safety ceiling",
      "Paused at the turn limit",
    ],
    [
      { runId: "r", cause: "round_cap", reason: "40 rounds" },
      "round cap reached — 40 rounds",
      "Paused at the turn limit",
    ],
    [
      { runId: "r", cause: "errors" },
      "the AI call kept failing",
      "Paused — the AI call kept failing",
    ],
    [{ runId: "r", reason: "quota" }, "quota", "quota"],
  ])("paused texts for %o", (paused, dock, stream) => {
    expect(dockPausedText(paused)).toBe(dock);
    expect(streamPausedText(paused)).toBe(stream);
  });
});

describe("times", () => {
  it.each([
    [taskDuration(59_900, false), "59s"],
    [taskDuration(61_000, true), "1m 1s so far"],
    [batchAge(59_000), "59s"],
    [batchAge(3_599_000), "59m"],
    [batchAge(7_200_000), "2h"],
    [helperElapsed(61_000), "1m 1s"],
    [helperElapsed(3_720_000), "1h 2m"],
    [commandTime(12_400, true, 120, false, undefined), "12s / 120s"],
    [commandTime(12_400, true, 120, true, undefined), "12s"],
    [commandTime(75_000, true, undefined, false, undefined), "1:15"],
    [commandTime(0, false, 120, false, 2_345), "2.3s"],
  ])("%s", (text, expected) => expect(text).toBe(expected));

  it.each([
    [30_000, true, 60, false, 0.5],
    [90_000, true, 60, false, 1],
    [30_000, true, undefined, false, null],
    [30_000, true, 60, true, null],
    [30_000, false, 60, false, null],
  ])("meter at %d ms, running %s, timeout %s, background %s", (ms, running, timeout, bg, meter) => {
    expect(commandMeter(ms, running, timeout, bg)).toBe(meter);
  });
});

describe("texts and order", () => {
  it.each([
    ["vite.config.ts", 34, "vite.config.ts"],
    ["src/app/main.ts", 34, "src/app/main.ts"],
    ["packages/web/src/components/forms/LoginForm.tsx", 34, "…/components/forms/LoginForm.tsx"],
    ["packages/web/src/components/forms/LoginForm.tsx", 30, "…/forms/LoginForm.tsx"],
    ["a\\b\\c.ts", 34, "a/b/c.ts"],
  ])("shortens %s to %d", (path, limit, shown) => {
    expect(shortenPath(path, limit)).toBe(shown);
  });

  it("cuts a prompt after 110 characters with white space collapsed", () => {
    expect(promptPreview("  a\n\n b  ")).toBe("a b");
    expect(promptPreview("x".repeat(111))).toBe(`${"x".repeat(110)}…`);
  });

  it.each([
    [500, true, 3],
    [200, true, 2],
    [100, true, 1],
    [100, false, 18],
    [5000, false, 100],
  ])("the reveal moves %d hidden characters by %d (streaming %s)", (hidden, streaming, step) => {
    expect(revealAdvance(hidden, streaming)).toBe(step);
  });

  it("keeps the last lines", () => {
    expect(lastLines("a\nb\nc\nd", 2)).toBe("c\nd");
    expect(lastLines("a\nb", 5)).toBe("a\nb");
  });

  it("orders tasks running first and question batches by rank, newest first", () => {
    const task = (id: string, status: string, startedAt: number) => ({
      id,
      kind: "research",
      title: id,
      status,
      startedAt,
    });
    expect(
      orderTasks([
        task("a", "done", 1),
        task("b", "running", 2),
        task("c", "running", 3),
        task("d", "error", 4),
      ]).map((t) => t.id),
    ).toEqual(["c", "b", "d", "a"]);
    const batch = (
      batchId: string,
      status: "streaming" | "pending" | "answered",
      blocking: boolean,
      createdAt: number,
    ) => ({ batchId, status, blocking, createdAt, questions: [] });
    expect(
      orderBatches([
        batch("answered", "answered", true, 9),
        batch("optional", "pending", false, 8),
        batch("blocking-old", "pending", true, 1),
        batch("blocking-new", "pending", true, 2),
        batch("writing", "streaming", false, 0),
      ]).map((b) => b.batchId),
    ).toEqual(["writing", "blocking-new", "blocking-old", "optional", "answered"]);
  });
});

describe("lineWindow", () => {
  it.each([
    ["the top of a long file", 3000, 0, { first: 0, last: 58 }],
    ["scrolled into the middle", 3000, 18 * 1000, { first: 960, last: 1058 }],
    ["scrolled to the end", 3000, 18 * 2982, { first: 2942, last: 3000 }],
    ["a file shorter than the view", 5, 0, { first: 0, last: 5 }],
    ["scrolled past a file that shrank", 10, 18 * 500, { first: 9, last: 10 }],
  ])("%s", (_name, count, scrollTop, expected) => {
    expect(lineWindow(count, scrollTop, 320, 18, 40)).toEqual(expected);
  });
});
