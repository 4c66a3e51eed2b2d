import { create } from "zustand";

export type HelpTopic = "vertex";

export interface SettingsHelpState {
  topic: HelpTopic | null;
  open: (topic: HelpTopic) => void;
  close: () => void;
}

/** The help panel beside the settings dialog. */
export const useSettingsHelpStore = create<SettingsHelpState>()((set) => ({
  topic: null,
  open: (topic) => set({ topic }),
  close: () => set({ topic: null }),
}));
