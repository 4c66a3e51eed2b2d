// What the Milestones tab derives from the plan: phase statuses, milestone groups,
// testing counts and checklist item states.
import type { ChecklistItem, MilestonesViewMode, Step, TestingStep } from "./lifecycleStore";

export interface Phase {
  key: string;
  label: string;
  description: string;
}

export const PHASES: Phase[] = [
  {
    key: "discussion",
    label: "Discussion",
    description:
      "Define requirements, discuss features, and capture the complete vision for the app.",
  },
  {
    key: "review",
    label: "Review",
    description: "Re-read the discussion and check for gaps before locking in the requirements.",
  },
  {
    key: "ux_planning",
    label: "UX Planning",
    description: "Focused passes plan every screen, flow, and visual feedback state.",
  },
  {
    key: "design",
    label: "Design",
    description:
      "Shape how your app looks with the Designer on the Design Canvas, starting from a wireframe.",
  },
  {
    key: "planning",
    label: "Build Planning",
    description:
      "Generate milestones with steps and a detailed development plan from the UX docs and design.",
  },
  {
    key: "development",
    label: "Development",
    description: "Build the full-stack application from the approved plan.",
  },
  {
    key: "testing",
    label: "Testing",
    description: "Verify features, report bugs, iterate on fixes until quality is confirmed.",
  },
];

export type PhaseStatus = "done" | "active" | "pending";

export interface PhaseRow extends Phase {
  status: PhaseStatus;
  next: boolean;
}

export function phaseRows(currentPhase: string | null): PhaseRow[] {
  const current = currentPhase === "planning_review" ? "planning" : currentPhase;
  const c = PHASES.findIndex((p) => p.key === current);
  return PHASES.map((phase, i) => ({
    ...phase,
    status: c < 0 ? "pending" : i < c ? "done" : i === c ? "active" : "pending",
    next: c >= 0 && i === c + 1,
  }));
}

export const isComplete = (item: { progress: number }) => item.progress >= 1;

export interface MilestoneGroup {
  milestone: number;
  steps: Step[];
  progress: number;
  complete: boolean;
}

export function milestoneGroups(steps: Step[]): MilestoneGroup[] {
  const byMilestone = new Map<number, Step[]>();
  for (const step of steps) {
    const list = byMilestone.get(step.milestone) ?? [];
    list.push(step);
    byMilestone.set(step.milestone, list);
  }
  return [...byMilestone.entries()]
    .sort(([a], [b]) => a - b)
    .map(([milestone, list]) => {
      const sorted = list.slice().sort((a, b) => a.step_number - b.step_number);
      const progress =
        sorted.length === 0 ? 0 : sorted.reduce((sum, s) => sum + s.progress, 0) / sorted.length;
      return { milestone, steps: sorted, progress, complete: sorted.every(isComplete) };
    });
}

export const planComplete = (steps: Step[]) => steps.length > 0 && steps.every(isComplete);

export type ItemState = "agent" | "user_done" | "user_needed" | "open";

export function itemState(item: ChecklistItem): ItemState {
  const state = item.state;
  if (state === "agent" || state === "user_done" || state === "user_needed" || state === "open") {
    return state;
  }
  return item.checked ? "agent" : "open";
}

export const ITEM_HOVER: Record<ItemState, string> = {
  agent: "Verified automatically",
  user_done: "Verified by you — click to undo",
  user_needed: "Only you can check this one — click once you've verified it",
  open: "Not verified yet — click if you checked this yourself",
};

export const ITEM_TAG: Record<ItemState, string | null> = {
  agent: null,
  user_done: "verified by you",
  user_needed: "for you",
  open: null,
};

/** The `done` a click on an item sends, or null when the item is not clickable. */
export function tickDone(state: ItemState): boolean | null {
  if (state === "agent") return null;
  return state !== "user_done";
}

export function testingCounts(tests: TestingStep[]): {
  total: number;
  checked: number;
  forYou: number;
} {
  const items = tests.flatMap((t) => t.checklist);
  return {
    total: items.length,
    checked: items.filter((i) => i.checked).length,
    forYou: items.filter((i) => itemState(i) === "user_needed").length,
  };
}

export function testsOfStep(tests: TestingStep[], milestone: number, stepNumber: number) {
  return tests
    .filter((t) => t.milestone === milestone && t.step_number === stepNumber)
    .sort((a, b) => a.test_number - b.test_number);
}

export const hasUnchecked = (tests: TestingStep[]) =>
  tests.some((t) => t.checklist.some((i) => !i.checked));

/** Entrance delay of the k-th element of the steps tab. */
export const entranceDelay = (k: number) => Math.min(k * 60, 300);

/** Characters a typing tick reveals: two while more than ten remain, then one. */
export const typedStep = (shown: number, total: number) =>
  Math.min(total, shown + (total - shown > 10 ? 2 : 1));

export const VIEW_LABELS: Record<MilestonesViewMode, string> = {
  milestones: "Milestones",
  lifecycle: "Lifecycle",
  dev: "Dev",
  subagent: "Helper",
};

export interface ExitSchedule {
  /** Delay of each step, in display order. */
  steps: number[];
  /** Delay of each group, in display order. */
  groups: number[];
  end: number;
  finish: number;
}

/** The rewrite exit: steps leave in reverse order, then the groups, then the view finishes. */
export function exitSchedule(stepCount: number, groupCount: number): ExitSchedule {
  const steps = Array.from({ length: stepCount }, (_, i) => (stepCount - 1 - i) * 80);
  const h = stepCount * 80 + 100;
  const groups = Array.from({ length: groupCount }, (_, i) => h + (groupCount - 1 - i) * 100);
  return { steps, groups, end: h, finish: h + groupCount * 100 + 350 };
}

export type ContextLevel = "low" | "mid" | "high";

export function contextFill(
  tokens: number,
  budget: number,
): { percent: number; level: ContextLevel } {
  const percent = Math.min(100, Math.round((tokens / budget) * 100));
  return { percent, level: percent >= 90 ? "high" : percent >= 70 ? "mid" : "low" };
}
