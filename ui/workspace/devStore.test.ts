import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dispatch } from "../engine/dispatcher";
import {
  DEV_DOCK_HEIGHT_KEY,
  DEV_LAYOUT_KEY,
  readDevLayout,
  readDockHeight,
} from "./devLayoutStore";
import { OUTPUT_LIMIT, useDevStore, type DevTab } from "./devStore";
import { HISTORY_ENTRIES } from "./streamHistory";

const dev = () => useDevStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  dev().clear();
});
afterEach(() => vi.useRealTimers());

type Action = ["auto" | "manual", DevTab] | ["wait", number];

describe("automatic tab switching", () => {
  it.each<{ name: string; actions: Action[]; tab: DevTab; animated: boolean }>([
    {
      name: "switches after 500 ms of quiet",
      actions: [
        ["auto", "shell"],
        ["wait", 500],
      ],
      tab: "shell",
      animated: true,
    },
    {
      name: "does not switch before 500 ms",
      actions: [
        ["auto", "shell"],
        ["wait", 499],
      ],
      tab: "code",
      animated: false,
    },
    {
      name: "two switches within 500 ms end on the second only",
      actions: [
        ["auto", "shell"],
        ["wait", 300],
        ["auto", "activity"],
        ["wait", 300],
      ],
      tab: "code",
      animated: false,
    },
    {
      name: "…and the second lands 500 ms after it came",
      actions: [
        ["auto", "shell"],
        ["wait", 300],
        ["auto", "activity"],
        ["wait", 500],
      ],
      tab: "activity",
      animated: true,
    },
    {
      name: "never leaves the Questions tab",
      actions: [
        ["manual", "questions"],
        ["auto", "reasoning"],
        ["wait", 1000],
      ],
      tab: "questions",
      animated: false,
    },
    {
      name: "a pending switch is dropped when the user opens Questions meanwhile",
      actions: [
        ["auto", "code"],
        ["manual", "questions"],
        ["auto", "shell"],
        ["wait", 1000],
      ],
      tab: "questions",
      animated: false,
    },
    {
      name: "a manual click leaves Questions at once and cancels pending switches",
      actions: [
        ["auto", "reasoning"],
        ["manual", "activity"],
        ["wait", 1000],
      ],
      tab: "activity",
      animated: false,
    },
  ])("$name", ({ actions, tab, animated }) => {
    for (const action of actions) {
      if (action[0] === "wait") vi.advanceTimersByTime(action[1]);
      else dev().setDevActiveTab(action[1], action[0] === "auto");
    }
    expect(dev().devActiveTab).toBe(tab);
    expect(dev().devAutoSwitched).toBe(animated);
  });
});

describe("the Reasoning tab in a run of several steps", () => {
  it("starts a new block for the next step instead of adding to the finished one", () => {
    const said = () => JSON.stringify(dev().devThinking?.segments ?? []);
    dispatch({ type: "agent_start", agent: "dev", data: { run_id: "r1" } });
    dispatch({
      type: "token",
      agent: "dev",
      data: { text: "Lay out step one.", is_reasoning: true },
    });
    dispatch({ type: "dev_status", agent: "dev", data: { status: "step_complete" } });
    expect(dev().devThinking?.live).toBe(false);
    dispatch({ type: "token", agent: "dev", data: { text: "", is_reasoning: true } });
    expect(said()).toContain("Lay out step one.");
    dispatch({ type: "token", agent: "dev", data: { text: "Now step two.", is_reasoning: true } });
    expect(dev().devThinking?.live).toBe(true);
    expect(said()).toContain("Now step two.");
    expect(said()).not.toContain("Lay out step one.");
  });
});

describe("live output stays bounded", () => {
  it("a command's output keeps its tail and the activity list its newest entries", () => {
    dev().addDevTerminalSession({ id: "c", command: "yes", output: "", startTime: 0 });
    const chunk = "y".repeat(9_999) + "\n";
    for (let i = 0; i < 60; i += 1) dev().appendDevTerminalOutput("c", chunk);
    const output = dev().devTerminalSessions[0]?.output ?? "";
    expect(output.length).toBeLessThanOrEqual(OUTPUT_LIMIT * 1.25);
    expect(output.endsWith(chunk)).toBe(true);
    for (let i = 0; i < HISTORY_ENTRIES + 5; i += 1) {
      dev().addDevActivity({
        id: `a${i}`,
        toolName: "Read",
        label: "",
        timestamp: i,
        status: "done",
      });
    }
    expect(dev().devActivities).toHaveLength(HISTORY_ENTRIES);
    expect(dev().devActivities.at(-1)?.id).toBe(`a${HISTORY_ENTRIES + 4}`);
  });
});

describe("stored layout and dock height", () => {
  it.each([
    [null, 320],
    ["450", 450],
    ["900", 320],
    ["149", 320],
    ["tall", 320],
    ["", 320],
  ])("a stored height of %s reads as %d", (stored, height) => {
    if (stored === null) localStorage.removeItem(DEV_DOCK_HEIGHT_KEY);
    else localStorage.setItem(DEV_DOCK_HEIGHT_KEY, stored);
    expect(readDockHeight()).toBe(height);
  });

  it.each([
    [null, "stream"],
    ["dock", "dock"],
    ["stream", "stream"],
    ["Dock", "stream"],
  ])("a stored layout of %s reads as %s", (stored, layout) => {
    if (stored === null) localStorage.removeItem(DEV_LAYOUT_KEY);
    else localStorage.setItem(DEV_LAYOUT_KEY, stored);
    expect(readDevLayout()).toBe(layout);
  });
});
