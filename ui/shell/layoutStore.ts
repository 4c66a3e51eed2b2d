// Sidebar widths and collapsed states; memory only, every start is expanded.
import { create } from "zustand";
import { useFlashStore } from "./flashStore";
import {
  LEFT_SIDEBAR_START_WIDTH,
  RIGHT_SIDEBAR_START_WIDTH,
  clampSidebarWidth,
} from "./sidebarWidth";

/** How long a sidebar counts as animating after its toggle. */
export const COLLAPSE_ANIMATION_MS = 200;

export type Side = "left" | "right";

interface SidebarState {
  width: number;
  collapsed: boolean;
  animating: boolean;
  resizing: boolean;
}

export interface LayoutState {
  left: SidebarState;
  right: SidebarState;
  setWidth: (side: Side, width: number) => void;
  setResizing: (side: Side, resizing: boolean) => void;
  toggleCollapsed: (side: Side) => void;
  /** Marks a sidebar as animating for `ms` (the width transition is showing). */
  markAnimating: (side: Side, ms: number) => void;
}

const sidebar = (width: number): SidebarState => ({
  width,
  collapsed: false,
  animating: false,
  resizing: false,
});

const timers: Partial<Record<Side, ReturnType<typeof setTimeout>>> = {};

export const useLayoutStore = create<LayoutState>()((set, get) => {
  const patch = (side: Side, change: Partial<SidebarState>) =>
    set((state) => ({ [side]: { ...state[side], ...change } }) as Pick<LayoutState, Side>);
  return {
    left: sidebar(LEFT_SIDEBAR_START_WIDTH),
    right: sidebar(RIGHT_SIDEBAR_START_WIDTH),
    setWidth: (side, width) => patch(side, { width: clampSidebarWidth(width) }),
    setResizing: (side, resizing) => patch(side, { resizing }),
    markAnimating: (side, ms) => {
      clearTimeout(timers[side]);
      patch(side, { animating: true });
      timers[side] = setTimeout(() => patch(side, { animating: false }), ms);
    },
    toggleCollapsed: (side) => {
      patch(side, { collapsed: !get()[side].collapsed });
      get().markAnimating(side, COLLAPSE_ANIMATION_MS);
      useFlashStore.getState().triggerFlash();
    },
  };
});
