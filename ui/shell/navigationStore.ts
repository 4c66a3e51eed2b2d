// Back and forward through the main area's destinations: projects, the
// Quarvel view and popped-out support chats.
import { create } from "zustand";
import { windowEffects } from "../engine/windowEffects";
import { useProjectStore } from "../platform/projectStore";
import { useQuarvelViewStore } from "./quarvelViewStore";
import { supportChatShowing, supportNavigation } from "./supportNavigation";

export type Destination =
  { kind: "quarvel" } | { kind: "support"; id: string } | { kind: "project"; id: string };

export const HISTORY_LIMIT = 50;
/** How long after a jump store changes still belong to the jump itself. */
export const SUPPRESS_PUSH_MS = 80;

export interface NavigationState {
  history: Destination[];
  index: number;
  suppressPush: boolean;
  back: () => void;
  forward: () => void;
  jumpTo: (index: number) => void;
  _push: (destination: Destination) => void;
  _sync: () => void;
}

export function sameDestination(a: Destination, b: Destination): boolean {
  if (a.kind !== b.kind) return false;
  if (a.kind === "quarvel" || b.kind === "quarvel") return true;
  return a.id === b.id;
}

/** Where the main area is now, or null when it shows nothing worth recording. */
export function currentDestination(): Destination | null {
  if (useQuarvelViewStore.getState().isOpen) return { kind: "quarvel" };
  const support = supportNavigation.get().getState();
  if (supportChatShowing(support) && support.activeChatId !== null) {
    return { kind: "support", id: support.activeChatId };
  }
  const projectId = useProjectStore.getState().selectedProjectId;
  return projectId ? { kind: "project", id: projectId } : null;
}

function apply(destination: Destination): void {
  const support = supportNavigation.get();
  const quarvel = useQuarvelViewStore.getState();
  switch (destination.kind) {
    case "quarvel":
      support.closePopout();
      quarvel.open();
      break;
    case "support":
      quarvel.close();
      support.openInPanel(destination.id);
      break;
    case "project":
      quarvel.close();
      support.closePopout();
      windowEffects.openProject(destination.id);
      break;
  }
}

let suppressTimer: ReturnType<typeof setTimeout> | undefined;

export const useNavigationStore = create<NavigationState>()((set, get) => {
  const step = (target: number) => {
    const entry = get().history[target];
    if (!entry) return;
    clearTimeout(suppressTimer);
    set({ index: target, suppressPush: true });
    try {
      apply(entry);
    } finally {
      suppressTimer = setTimeout(() => set({ suppressPush: false }), SUPPRESS_PUSH_MS);
    }
  };
  return {
    history: [],
    index: -1,
    suppressPush: false,
    back: () => {
      if (get().index > 0) step(get().index - 1);
    },
    forward: () => {
      const { index, history } = get();
      if (index < history.length - 1) step(index + 1);
    },
    jumpTo: (target) => {
      const { index, history } = get();
      if (Number.isInteger(target) && target >= 0 && target < history.length && target !== index) {
        step(target);
      }
    },
    _push: (destination) => {
      const { history, index } = get();
      const current = history[index];
      if (current && sameDestination(current, destination)) return;
      const next = [...history.slice(0, index + 1), destination];
      while (next.length > HISTORY_LIMIT) next.shift();
      set({ history: next, index: next.length - 1 });
    },
    _sync: () => {
      if (get().suppressPush) return;
      const destination = currentDestination();
      if (destination) get()._push(destination);
    },
  };
});

/** Records every change of destination from now on; returns the routine that stops it. */
export function installNavigationRecording(): () => void {
  const sync = () => useNavigationStore.getState()._sync();
  const stopProject = useProjectStore.subscribe((state, previous) => {
    if (state.selectedProjectId !== previous.selectedProjectId) sync();
  });
  const stopQuarvel = useQuarvelViewStore.subscribe((state, previous) => {
    if (state.isOpen !== previous.isOpen) sync();
  });
  let stopSupport = supportNavigation.get().subscribe(sync);
  const stopInstall = supportNavigation.onInstall(() => {
    stopSupport();
    stopSupport = supportNavigation.get().subscribe(sync);
  });
  sync();
  return () => {
    stopProject();
    stopQuarvel();
    stopSupport();
    stopInstall();
  };
}

/** Up to this many entries in a Back or Forward menu. */
export const HISTORY_MENU_LIMIT = 10;

/** The history entries in one direction from `index`, nearest first. */
export function historyInDirection(
  history: Destination[],
  index: number,
  direction: "back" | "forward",
): Array<{ index: number; destination: Destination }> {
  const out: Array<{ index: number; destination: Destination }> = [];
  const step = direction === "back" ? -1 : 1;
  for (
    let i = index + step;
    i >= 0 && i < history.length && out.length < HISTORY_MENU_LIMIT;
    i += step
  ) {
    out.push({ index: i, destination: history[i] as Destination });
  }
  return out;
}
