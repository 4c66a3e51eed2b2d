// The main window's two offers to send a crash report: after an unclean exit of the
// last run, and when the Engine link has been down for a while after it was open.
import { create } from "zustand";
import { useConnectionStore } from "../engine/connectionStore";

/** How long the link must stay down before the engine-down prompt shows. */
export const ENGINE_DOWN_PROMPT_MS = 6000;
/** How long a prompt stays after its report went out. */
export const PROMPT_DONE_MS = 2600;

export interface CrashPromptState {
  uncleanShown: boolean;
  engineDownShown: boolean;
  /** Dismissed during the current outage; reset when the link opens again. */
  engineDownDismissed: boolean;
  /** Counts outages, so each one starts with a fresh send button. */
  outage: number;
  setUncleanShown: (shown: boolean) => void;
  showEngineDown: () => void;
  hideEngineDown: () => void;
  dismissEngineDown: () => void;
  linkOpened: () => void;
}

export const useCrashPromptStore = create<CrashPromptState>()((set) => ({
  uncleanShown: false,
  engineDownShown: false,
  engineDownDismissed: false,
  outage: 0,
  setUncleanShown: (uncleanShown) => set({ uncleanShown }),
  showEngineDown: () => set({ engineDownShown: true }),
  hideEngineDown: () => set({ engineDownShown: false }),
  dismissEngineDown: () => set({ engineDownShown: false, engineDownDismissed: true }),
  linkOpened: () =>
    set((state) => ({
      engineDownShown: false,
      engineDownDismissed: false,
      outage: state.outage + 1,
    })),
}));

/** Follows the Engine link; only a link that has been open once can be lost. */
export function installEngineDownWatch(): () => void {
  let everOpen = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const follow = (connected: boolean) => {
    const prompts = useCrashPromptStore.getState();
    if (connected) {
      cancelTimer();
      if (everOpen) prompts.linkOpened();
      everOpen = true;
      return;
    }
    if (!everOpen || prompts.engineDownDismissed || timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      if (!useConnectionStore.getState().connected) useCrashPromptStore.getState().showEngineDown();
    }, ENGINE_DOWN_PROMPT_MS);
  };
  follow(useConnectionStore.getState().connected);
  const stop = useConnectionStore.subscribe((state, previous) => {
    if (state.connected !== previous.connected) follow(state.connected);
  });
  return () => {
    stop();
    cancelTimer();
  };
}
