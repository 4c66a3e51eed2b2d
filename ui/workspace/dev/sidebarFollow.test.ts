import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useProjectStore } from "../../platform/projectStore";
import { useDevLayoutStore } from "../devLayoutStore";
import { useDevStore } from "../devStore";
import { useLifecycleStore } from "../lifecycleStore";
import { useSubagentStore } from "../subagentStore";
import { installSidebarFollow, REVIEW_LINGER_MS } from "./sidebarFollow";

const life = () => useLifecycleStore.getState();
const place = () => [life().rightSidebarTab, life().milestonesViewMode, life().viewedSubId];
let stop: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  useDevStore.getState().clear();
  useSubagentStore.getState().setAll([]);
  life().clear();
  life().setRightSidebarTab("config");
  life().setMilestonesViewMode("lifecycle");
  life().setCurrentPhase("development");
  useDevLayoutStore.getState().setLayout("stream");
  stop = installSidebarFollow();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

const run = (running: boolean) => useDevStore.getState().setDevAgentRunning(running);
const helper = (id: string, skillLabel: string) =>
  useSubagentStore.getState().upsert({ id, parent: "main", skillLabel });

describe("sidebar follow rules", () => {
  it("moves to the Dev feed while the developer runs and returns after", () => {
    run(true);
    expect(place()).toEqual(["milestones", "dev", null]);
    run(false);
    expect(place()).toEqual(["config", "lifecycle", null]);
  });

  it.each([
    [
      "the dock layout",
      () => useDevLayoutStore.getState().setLayout("dock"),
      ["config", "lifecycle", null],
    ],
    [
      "the planning phase",
      () => life().setCurrentPhase("planning"),
      ["milestones", "milestones", null],
    ],
  ])("with %s", (_name, setup, expected) => {
    setup();
    run(true);
    expect(place()).toEqual(expected);
  });

  it("a user who moves away during the run keeps their choice", () => {
    run(true);
    life().setRightSidebarTab("secrets");
    run(false);
    expect(place()).toEqual(["secrets", "dev", null]);
  });

  it("a review helper is followed, and its finished stream lingers 15 s", () => {
    life().setCurrentPhase("review");
    helper("s1", "Research");
    expect(place()).toEqual(["milestones", "subagent", "s1"]);
    useSubagentStore.getState().remove("s1");
    expect(life().viewedSubId).toBeNull();
    vi.advanceTimersByTime(REVIEW_LINGER_MS - 1);
    expect(life().milestonesViewMode).toBe("subagent");
    vi.advanceTimersByTime(1);
    expect(place()).toEqual(["config", "lifecycle", null]);
  });

  it("a helper the user picked ends: the view leaves at once", () => {
    useSubagentStore.getState().upsert({ id: "s2", parent: "dev", skillLabel: "Lint" });
    life().setViewedSubId("s2");
    life().setMilestonesViewMode("subagent");
    useSubagentStore.getState().remove("s2");
    expect(place()).toEqual(["config", "milestones", null]);
  });

  it("a helper ending while the developer runs goes back to the Dev feed, and the run's end to the user's place", () => {
    run(true);
    helper("s3", "Recap Review");
    expect(life().milestonesViewMode).toBe("subagent");
    useSubagentStore.getState().remove("s3");
    vi.advanceTimersByTime(REVIEW_LINGER_MS);
    expect(place()).toEqual(["milestones", "dev", null]);
    run(false);
    expect(place()).toEqual(["config", "lifecycle", null]);
  });

  it("a lingering helper's leave belongs to its project: the next project is left alone", () => {
    life().setCurrentPhase("review");
    helper("s4", "Research");
    useSubagentStore.getState().remove("s4");
    useProjectStore.getState().setSelectedProject("other");
    life().setRightSidebarTab("milestones");
    life().setMilestonesViewMode("subagent");
    vi.advanceTimersByTime(REVIEW_LINGER_MS);
    expect(life().milestonesViewMode).toBe("subagent");
  });
});
