// Where the developer agent's work shows: the dock under the chat ("dock") or
// the activity stream in the right sidebar ("stream"), and the dock's height.
import { create } from "zustand";
import { readKey, writeKey } from "../platform/storage";

export type DevLayout = "stream" | "dock";

export const DEV_LAYOUT_KEY = "norb_dev_layout";
export const DEV_DOCK_HEIGHT_KEY = "norb_dev_dock_height";
export const DOCK_HEIGHT_DEFAULT = 320;
export const DOCK_HEIGHT_MIN = 150;
export const DOCK_HEIGHT_MAX = 600;

/** What an absent or unreadable choice gives. */
export const DEFAULT_DEV_LAYOUT: DevLayout = "stream";

export function readDevLayout(): DevLayout {
  const stored = readKey(DEV_LAYOUT_KEY);
  return stored === "dock" || stored === "stream" ? stored : DEFAULT_DEV_LAYOUT;
}

/** The stored dock height; anything absent, unreadable or out of range gives the default. */
export function readDockHeight(): number {
  const raw = readKey(DEV_DOCK_HEIGHT_KEY);
  const value = raw === null || raw.trim() === "" ? NaN : Number(raw);
  return Number.isFinite(value) && value >= DOCK_HEIGHT_MIN && value <= DOCK_HEIGHT_MAX
    ? value
    : DOCK_HEIGHT_DEFAULT;
}

export function clampDockHeight(height: number): number {
  return Math.min(DOCK_HEIGHT_MAX, Math.max(DOCK_HEIGHT_MIN, Math.round(height)));
}

export function writeDockHeight(height: number): void {
  writeKey(DEV_DOCK_HEIGHT_KEY, String(clampDockHeight(height)));
}

export interface DevLayoutState {
  layout: DevLayout;
  setLayout: (layout: DevLayout) => void;
}

export const useDevLayoutStore = create<DevLayoutState>()((set) => ({
  layout: readDevLayout(),
  setLayout: (layout) => {
    writeKey(DEV_LAYOUT_KEY, layout);
    set({ layout });
  },
}));
