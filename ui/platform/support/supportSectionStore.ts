// Whether the sidebar's support section is collapsed; every view reading it
// follows at once.
import { create } from "zustand";
import { readBoolKey, writeBoolKey } from "../storage";

export const SUPPORT_COLLAPSED_KEY = "norb_support_collapsed";

export interface SupportSectionState {
  collapsed: boolean;
  toggle: () => void;
}

export const useSupportSectionStore = create<SupportSectionState>()((set, get) => ({
  collapsed: readBoolKey(SUPPORT_COLLAPSED_KEY, false),
  toggle: () => {
    const collapsed = !get().collapsed;
    writeBoolKey(SUPPORT_COLLAPSED_KEY, collapsed);
    set({ collapsed });
  },
}));
