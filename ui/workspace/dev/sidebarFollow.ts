// The right sidebar follows the agents: the Dev feed while the developer runs
// in the stream layout, a review helper's stream while it works, and back to
// what the user had when that is over, unless the user moved on meanwhile.
import { sendUiState } from "../../engine/outbound";
import { useProjectStore } from "../../platform/projectStore";
import { projectScope } from "../../shell/scopes";
import { useDevLayoutStore } from "../devLayoutStore";
import { useDevStore } from "../devStore";
import {
  useLifecycleStore,
  type MilestonesViewMode,
  type RightSidebarTab,
} from "../lifecycleStore";
import { useSubagentStore, type Subagent } from "../subagentStore";

/** A review helper's finished stream stays on screen this long. */
export const REVIEW_LINGER_MS = 15000;

const REVIEW_LABELS = new Set(["Recap Review", "Research"]);

interface Place {
  tab: RightSidebarTab;
  view: MilestonesViewMode;
}

function followedHelper(phase: string | null, projectId: string | null): Subagent | undefined {
  return useSubagentStore
    .getState()
    .running.find(
      (s) =>
        s.parent === "main" &&
        (s.projectId === undefined || s.projectId === projectId) &&
        (s.skillLabel === "Recap Review" || (s.skillLabel === "Research" && phase === "review")),
    );
}

export function installSidebarFollow(): () => void {
  let remembered: Place | null = null;
  /** Where the rules last put the sidebar; a different place means the user moved. */
  let placed: Place | null = null;
  let followingDev = false;
  let userLeft = false;
  let lastViewedLabel: string | undefined;
  /** Cancels the pending leave; it belongs to the project, so it never acts on the next one. */
  let leaveTimer: (() => void) | null = null;
  let applying = false;

  const setViewed = (id: string | null) => {
    applying = true;
    try {
      useLifecycleStore.getState().setViewedSubId(id);
    } finally {
      applying = false;
    }
  };

  const go = (place: Place) => {
    const store = useLifecycleStore.getState();
    applying = true;
    try {
      if (store.rightSidebarTab !== place.tab) {
        store.setRightSidebarTab(place.tab);
        sendUiState("right_sidebar_tab", place.tab);
      }
      if (store.milestonesViewMode !== place.view) store.setMilestonesViewMode(place.view);
    } finally {
      applying = false;
    }
    placed = place;
  };

  const here = (): Place => {
    const s = useLifecycleStore.getState();
    return { tab: s.rightSidebarTab, view: s.milestonesViewMode };
  };

  const leaveSubagentView = () => {
    leaveTimer = null;
    if (useLifecycleStore.getState().milestonesViewMode !== "subagent") return;
    const devRunning =
      useDevLayoutStore.getState().layout === "stream" && useDevStore.getState().devAgentRunning;
    // Back to the developer's feed, the user's own place stays remembered for the run's end.
    if (devRunning) {
      go({ tab: "milestones", view: "dev" });
      return;
    }
    if (remembered) go(remembered);
    else go({ tab: here().tab, view: "milestones" });
    remembered = null;
  };

  const evaluate = () => {
    if (applying) return;
    const life = useLifecycleStore.getState();
    const now = here();
    if (placed && (placed.tab !== now.tab || placed.view !== now.view)) {
      // The user went elsewhere: nothing is restored over their choice.
      remembered = null;
      placed = null;
      if (followingDev) userLeft = true;
    }
    const phase = life.currentPhase;
    const projectId = useProjectStore.getState().selectedProjectId;

    // The developer's feed.
    const devRuns =
      useDevLayoutStore.getState().layout === "stream" && useDevStore.getState().devAgentRunning;
    if (devRuns && now.view !== "subagent") {
      if (!followingDev) {
        followingDev = true;
        userLeft = false;
        remembered ??= now;
      }
      if (!userLeft) go({ tab: "milestones", view: phase === "planning" ? "milestones" : "dev" });
    } else if (!devRuns && followingDev) {
      followingDev = false;
      userLeft = false;
      if (remembered && now.view !== "subagent") {
        const back = remembered;
        remembered = null;
        go(back);
        placed = null;
      }
    }

    // A review helper's own stream.
    const helper = followedHelper(phase, projectId);
    if (helper) {
      leaveTimer?.();
      leaveTimer = null;
      const current = here();
      if (life.viewedSubId !== helper.id || current.view !== "subagent") {
        if (remembered === null && current.view !== "subagent") remembered = current;
        lastViewedLabel = helper.skillLabel;
        setViewed(helper.id);
        go({ tab: "milestones", view: "subagent" });
      }
      return;
    }
    const viewed = useLifecycleStore.getState().viewedSubId;
    if (here().view === "subagent" && leaveTimer === null) {
      const running = useSubagentStore.getState().running;
      const viewedHelper = running.find((s) => s.id === viewed);
      if (viewedHelper) {
        lastViewedLabel = viewedHelper.skillLabel;
        return;
      }
      if (viewed === null && lastViewedLabel === undefined) return;
      setViewed(null);
      const linger = phase === "review" || REVIEW_LABELS.has(lastViewedLabel ?? "");
      lastViewedLabel = undefined;
      if (linger) {
        const project = projectScope();
        const cancel = project.timeout(REVIEW_LINGER_MS, leaveSubagentView);
        // With the project gone there is nothing left to leave: the next one starts afresh.
        const forget = project.onEnd(() => (leaveTimer = null));
        leaveTimer = () => {
          cancel();
          forget();
        };
      } else leaveSubagentView();
    }
  };

  const stops = [
    useDevLayoutStore.subscribe((s, p) => s.layout !== p.layout && evaluate()),
    useDevStore.subscribe((s, p) => s.devAgentRunning !== p.devAgentRunning && evaluate()),
    useSubagentStore.subscribe((s, p) => s.running !== p.running && evaluate()),
    useLifecycleStore.subscribe(
      (s, p) =>
        (s.currentPhase !== p.currentPhase ||
          s.viewedSubId !== p.viewedSubId ||
          s.rightSidebarTab !== p.rightSidebarTab ||
          s.milestonesViewMode !== p.milestonesViewMode) &&
        evaluate(),
    ),
  ];
  evaluate();
  return () => {
    for (const stop of stops) stop();
    leaveTimer?.();
  };
}
