import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  readSidebarChoice,
  SIDEBAR_KEY,
  useLifecycleStore,
  type LifecycleState,
} from "./lifecycleStore";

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
      checklist: [{ index: 0, text: "a", checked: true }],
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

describe("plan rewrite", () => {
  const titles = () => state().steps.map((s) => s.title);
  type Act = (store: LifecycleState) => void;
  const oldPlan: Act = (store) => {
    store.upsertStep(1, 1, { title: "Old 1" });
    store.upsertStep(1, 2, { title: "Old 2" });
  };

  it.each<{ name: string; acts: Act[]; rewriteState: string; steps: string[]; exiting: string[] }>([
    {
      name: "the exit shows the old plan while the list waits empty",
      acts: [oldPlan, (s) => s.beginRewrite()],
      rewriteState: "exiting",
      steps: [],
      exiting: ["Old 1", "Old 2"],
    },
    {
      name: "no new step by the end of the exit leaves the skeleton",
      acts: [oldPlan, (s) => s.beginRewrite(), (s) => s.finishRewriteExit()],
      rewriteState: "loading",
      steps: [],
      exiting: [],
    },
    {
      name: "steps arriving during the exit are kept and end it in the new plan",
      acts: [
        oldPlan,
        (s) => s.beginRewrite(),
        (s) => s.upsertStep(1, 1, { title: "New 1" }),
        (s) => s.finishRewriteExit(),
      ],
      rewriteState: "idle",
      steps: ["New 1"],
      exiting: [],
    },
    {
      name: "the first step after the exit replaces the skeleton",
      acts: [
        oldPlan,
        (s) => s.beginRewrite(),
        (s) => s.finishRewriteExit(),
        (s) => s.upsertStep(2, 1, { title: "New" }),
      ],
      rewriteState: "idle",
      steps: ["New"],
      exiting: [],
    },
    {
      name: "a late end of the exit after a project switch keeps the new project's plan",
      acts: [
        oldPlan,
        (s) => s.beginRewrite(),
        (s) => s.clear(),
        (s) => s.upsertStep(1, 1, { title: "Other project" }),
        (s) => s.finishRewriteExit(),
      ],
      rewriteState: "idle",
      steps: ["Other project"],
      exiting: [],
    },
  ])("$name", ({ acts, rewriteState, steps, exiting }) => {
    for (const act of acts) act(state());
    expect(state().rewriteState).toBe(rewriteState);
    expect(titles()).toEqual(steps);
    expect(state().stepsBeforeRewrite.map((s) => s.title)).toEqual(exiting);
  });

  it("a step of the new plan arriving during the exit still types in", () => {
    oldPlan(state());
    state().beginRewrite();
    state().upsertStep(1, 1, { title: "New 1" });
    state().finishRewriteExit();
    const [step] = state().steps;
    expect(step && state().newStepIds.has(step.id)).toBe(true);
  });
});

describe("delayed install of a snapshot's plan", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.clearAllTimers();
    vi.useRealTimers();
  });

  const plan = (title: string) => [
    { id: title, milestone: 1, step_number: 1, title, brief: null, status: "pending", progress: 0 },
  ];

  it.each<{ name: string; between: (store: LifecycleState) => void; steps: string[] }>([
    { name: "lands after the delay", between: () => undefined, steps: ["A"] },
    { name: "is dropped by a clear", between: (s) => s.clear(), steps: [] },
    { name: "is dropped by an empty plan", between: (s) => s.setSteps([]), steps: [] },
    {
      name: "is replaced by a later install",
      between: (s) => s.installStepsLater(plan("B"), 71),
      steps: ["B"],
    },
  ])("$name", ({ between, steps }) => {
    state().installStepsLater(plan("A"), 71);
    expect(state()).toMatchObject({ steps: [], rewriteState: "loading" });
    between(state());
    vi.advanceTimersByTime(200);
    expect(state().steps.map((s) => s.title)).toEqual(steps);
  });
});
