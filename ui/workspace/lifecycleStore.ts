import { create } from "zustand";
import { readJsonKey, writeJsonKey } from "../platform/storage";
import { newUuid } from "../platform/uuid";
import { eachProjectEnd } from "../shell/scopes";
import { exitSchedule } from "./lifecycleModel";

export interface Step {
  id: string;
  milestone: number;
  step_number: number;
  title: string;
  brief: string | null;
  status: string;
  progress: number;
}

export interface ChecklistItem {
  /** The item's place in the Engine's list, which a tick names. */
  index: number;
  text: string;
  checked: boolean;
  state?: string;
}

export interface TestingStep {
  id: string;
  milestone: number;
  step_number: number;
  test_number: number;
  title: string;
  brief: string | null;
  status: string;
  progress: number;
  checklist: ChecklistItem[];
}

export type RightSidebarTab = "milestones" | "versions" | "secrets" | "config";
export type MilestonesViewMode = "milestones" | "lifecycle" | "dev" | "subagent";
export type RewriteState = "idle" | "exiting" | "loading";

export interface StepFields {
  title?: string;
  brief?: string | null;
  progress?: number;
  status?: string;
}

export interface LifecycleFields {
  steps: Step[];
  testingSteps: TestingStep[];
  currentPhase: string | null;
  currentMilestone: number;
  newStepIds: Set<string>;
  rightSidebarTab: RightSidebarTab;
  milestonesViewMode: MilestonesViewMode;
  viewedSubId: string | null;
  rewriteState: RewriteState;
  stepsBeforeRewrite: Step[];
}

export interface LifecycleState extends LifecycleFields {
  setSteps: (steps: Step[]) => void;
  /** Empties the plan now and installs `steps` after `delayMs`, unless superseded first. */
  installStepsLater: (steps: Step[], delayMs: number) => void;
  setCurrentPhase: (phase: string | null) => void;
  setCurrentMilestone: (milestone: number) => void;
  setRightSidebarTab: (tab: RightSidebarTab) => void;
  setMilestonesViewMode: (view: MilestonesViewMode) => void;
  setViewedSubId: (id: string | null) => void;
  upsertStep: (milestone: number, stepNumber: number, fields: StepFields) => void;
  removeStep: (milestone: number, stepNumber: number) => void;
  setTestingSteps: (list: TestingStep[]) => void;
  upsertTestingStep: (step: TestingStep) => void;
  removeTestingStep: (milestone: number, stepNumber: number, testNumber: number) => void;
  markStepStatic: (id: string) => void;
  beginRewrite: () => void;
  finishRewriteExit: () => void;
  setRewriteState: (state: RewriteState) => void;
  clear: () => void;
}

export const SIDEBAR_KEY = "norb_right_sidebar";

const TABS: RightSidebarTab[] = ["milestones", "versions", "secrets", "config"];
const STORED_VIEWS: MilestonesViewMode[] = ["milestones", "lifecycle", "dev"];

/** The stored tab and view pair; "timeline" reads as "versions", anything unknown as milestones. */
export function readSidebarChoice(): { tab: RightSidebarTab; view: MilestonesViewMode } {
  const stored = readJsonKey(SIDEBAR_KEY);
  const record = (stored !== null && typeof stored === "object" ? stored : {}) as Record<
    string,
    unknown
  >;
  let tab = record.tab === "timeline" ? "versions" : record.tab;
  if (!TABS.includes(tab as RightSidebarTab)) tab = "milestones";
  const view = STORED_VIEWS.includes(record.view as MilestonesViewMode)
    ? record.view
    : "milestones";
  return { tab: tab as RightSidebarTab, view: view as MilestonesViewMode };
}

function writeSidebarChoice(tab: RightSidebarTab, view: MilestonesViewMode): void {
  writeJsonKey(SIDEBAR_KEY, { tab, view: view === "subagent" ? "milestones" : view });
}

function initialFields(tab: RightSidebarTab, view: MilestonesViewMode): LifecycleFields {
  return {
    steps: [],
    testingSteps: [],
    currentPhase: null,
    currentMilestone: 1,
    newStepIds: new Set(),
    rightSidebarTab: tab,
    milestonesViewMode: view,
    viewedSubId: null,
    rewriteState: "idle",
    stepsBeforeRewrite: [],
  };
}

const sameStep = (step: Step, milestone: number, stepNumber: number) =>
  step.milestone === milestone && step.step_number === stepNumber;

const sameTest = (t: TestingStep, milestone: number, stepNumber: number, testNumber: number) =>
  t.milestone === milestone && t.step_number === stepNumber && t.test_number === testNumber;

export const useLifecycleStore = create<LifecycleState>()((set, get) => {
  const stored = readSidebarChoice();
  // A snapshot's plan lands after a short delay; anything that replaces the plan
  // before then (another snapshot, a clear) must stop it, or an old project's plan
  // would appear in the current one.
  let pendingInstall: ReturnType<typeof setTimeout> | null = null;
  /** Live step changes made while an install waits; they are newer than the snapshot's plan. */
  let liveChanges: Array<(steps: Step[]) => Step[]> = [];
  // The old plan's exit ends when its animation would, whether or not the steps tab shows it:
  // left waiting for the view, it would replay whenever the tab opened later.
  let pendingExitEnd: ReturnType<typeof setTimeout> | null = null;
  const cancelExitEnd = () => {
    if (pendingExitEnd !== null) clearTimeout(pendingExitEnd);
    pendingExitEnd = null;
  };
  const cancelPendingInstall = () => {
    if (pendingInstall !== null) clearTimeout(pendingInstall);
    pendingInstall = null;
    liveChanges = [];
  };
  /** Applies a change now and, while an install waits, again over the plan it installs. */
  const changeSteps = (change: (steps: Step[]) => Step[]) => {
    if (pendingInstall !== null) liveChanges.push(change);
    set((state) => {
      const steps = change(state.steps);
      const known = new Set(state.steps.map((s) => s.id));
      const added = steps.filter((s) => !known.has(s.id));
      if (added.length === 0) return { steps };
      const newStepIds = new Set(state.newStepIds);
      for (const step of added) newStepIds.add(step.id);
      // The skeleton gives way as soon as the new plan's first step is there.
      const rewriteState = state.rewriteState === "loading" ? "idle" : state.rewriteState;
      return { steps, newStepIds, rewriteState };
    });
  };
  return {
    ...initialFields(stored.tab, stored.view),
    setSteps: (steps) => {
      cancelPendingInstall();
      set({ steps, newStepIds: new Set() });
    },
    installStepsLater: (steps, delayMs) => {
      cancelPendingInstall();
      set({ steps: [], newStepIds: new Set(), rewriteState: "loading" });
      pendingInstall = setTimeout(() => {
        const changes = liveChanges;
        pendingInstall = null;
        liveChanges = [];
        set({
          steps: changes.reduce((plan, change) => change(plan), steps),
          newStepIds: new Set(),
          rewriteState: "idle",
        });
      }, delayMs);
    },
    setCurrentPhase: (currentPhase) => set({ currentPhase }),
    setCurrentMilestone: (currentMilestone) => set({ currentMilestone }),
    setRightSidebarTab: (rightSidebarTab) => {
      set({ rightSidebarTab });
      writeSidebarChoice(rightSidebarTab, get().milestonesViewMode);
    },
    setMilestonesViewMode: (milestonesViewMode) => {
      set({ milestonesViewMode });
      writeSidebarChoice(get().rightSidebarTab, milestonesViewMode);
    },
    setViewedSubId: (viewedSubId) => set({ viewedSubId }),
    upsertStep: (milestone, stepNumber, fields) => {
      const present = Object.fromEntries(
        Object.entries(fields).filter(([, value]) => value !== undefined),
      ) as StepFields;
      const id = newUuid();
      changeSteps((steps) => {
        const index = steps.findIndex((s) => sameStep(s, milestone, stepNumber));
        if (index >= 0) {
          const next = steps.slice();
          next[index] = { ...(steps[index] as Step), ...present };
          return next;
        }
        const step: Step = {
          id,
          milestone,
          step_number: stepNumber,
          title: "",
          brief: null,
          status: "pending",
          progress: 0,
          ...present,
        };
        return [...steps, step];
      });
    },
    removeStep: (milestone, stepNumber) =>
      changeSteps((steps) => steps.filter((s) => !sameStep(s, milestone, stepNumber))),
    setTestingSteps: (testingSteps) => set({ testingSteps }),
    upsertTestingStep: (step) =>
      set((state) => {
        const index = state.testingSteps.findIndex((t) =>
          sameTest(t, step.milestone, step.step_number, step.test_number),
        );
        if (index < 0) return { testingSteps: [...state.testingSteps, step] };
        const testingSteps = state.testingSteps.slice();
        testingSteps[index] = { ...step, id: (state.testingSteps[index] as TestingStep).id };
        return { testingSteps };
      }),
    removeTestingStep: (milestone, stepNumber, testNumber) =>
      set((state) => ({
        testingSteps: state.testingSteps.filter(
          (t) => !sameTest(t, milestone, stepNumber, testNumber),
        ),
      })),
    markStepStatic: (id) =>
      set((state) => {
        if (!state.newStepIds.has(id)) return state;
        const newStepIds = new Set(state.newStepIds);
        newStepIds.delete(id);
        return { newStepIds };
      }),
    // The old plan only plays its exit; steps of the new plan that arrive meanwhile are kept.
    beginRewrite: () => {
      const old = get().steps;
      set({ rewriteState: "exiting", stepsBeforeRewrite: old, steps: [], newStepIds: new Set() });
      cancelExitEnd();
      const groups = new Set(old.map((step) => step.milestone)).size;
      pendingExitEnd = setTimeout(() => {
        pendingExitEnd = null;
        get().finishRewriteExit();
      }, exitSchedule(old.length, groups).finish);
    },
    finishRewriteExit: () =>
      set((state) =>
        state.rewriteState !== "exiting"
          ? state
          : {
              rewriteState: state.steps.length > 0 ? "idle" : "loading",
              stepsBeforeRewrite: [],
            },
      ),
    setRewriteState: (rewriteState) => set({ rewriteState }),
    clear: () => {
      cancelPendingInstall();
      cancelExitEnd();
      set(initialFields("milestones", "milestones"));
    },
  };
});

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useLifecycleStore.getState().clear());
