import { beforeEach, describe, expect, it } from "vitest";
import { readSidebarChoice, SIDEBAR_KEY, useLifecycleStore } from "./lifecycleStore";

const initial = useLifecycleStore.getState();
const state = () => useLifecycleStore.getState();

beforeEach(() => useLifecycleStore.setState(initial, true));

describe("stored sidebar choice", () => {
  it.each([
    { stored: '{"tab":"timeline","view":"subagent"}', tab: "versions", view: "milestones" },
    { stored: '{"tab":"config","view":"dev"}', tab: "config", view: "dev" },
    { stored: '{"tab":"phases","view":"lifecycle"}', tab: "milestones", view: "lifecycle" },
    { stored: "not json", tab: "milestones", view: "milestones" },
    { stored: null, tab: "milestones", view: "milestones" },
  ])("$stored reads as $tab / $view", ({ stored, tab, view }) => {
    if (stored !== null) localStorage.setItem(SIDEBAR_KEY, stored);
    expect(readSidebarChoice()).toEqual({ tab, view });
  });

  it("stores the helper view as milestones", () => {
    state().setMilestonesViewMode("subagent");
    state().setRightSidebarTab("secrets");
    expect(JSON.parse(localStorage.getItem(SIDEBAR_KEY) ?? "")).toEqual({
      tab: "secrets",
      view: "milestones",
    });
  });
});

describe("plan updates", () => {
  it("a testing step update replaces the whole record but keeps its id", () => {
    const base = { milestone: 1, step_number: 2, test_number: 1, brief: null, status: "pending" };
    state().upsertTestingStep({
      ...base,
      id: "first",
      title: "Login",
      progress: 0.5,
      checklist: [{ text: "a", checked: true }],
    });
    state().upsertTestingStep({
      ...base,
      id: "second",
      title: "Login",
      progress: 1,
      checklist: [],
    });
    expect(state().testingSteps).toEqual([
      { ...base, id: "first", title: "Login", progress: 1, checklist: [] },
    ]);
  });

  it("a rewrite animates the old plan out, then waits for the new steps", () => {
    state().upsertStep(1, 1, { title: "Old" });
    state().beginRewrite();
    expect(state().stepsBeforeRewrite.map((s) => s.title)).toEqual(["Old"]);
    state().finishRewriteExit();
    expect(state()).toMatchObject({ rewriteState: "loading", steps: [], stepsBeforeRewrite: [] });
  });
});
