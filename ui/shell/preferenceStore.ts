import { create } from "zustand";
import { readBoolKey, readKey, writeBoolKey, writeKey } from "../platform/storage";

export type ThinkingDisplay = "minimal" | "focused" | "full";

export interface PreferenceState {
  uiFlash: boolean;
  showContextMeter: boolean;
  thinkingDisplay: ThinkingDisplay;
  replySuggestions: boolean;
  setUiFlash: (on: boolean) => void;
  setShowContextMeter: (on: boolean) => void;
  setThinkingDisplay: (display: ThinkingDisplay) => void;
  setReplySuggestions: (on: boolean) => void;
}

const KEYS = {
  uiFlash: "norb_ui_flash",
  showContextMeter: "norb_context_meter",
  thinkingDisplay: "norb_thinking_display",
  replySuggestions: "norb_reply_suggestions",
} as const;

function readThinkingDisplay(): ThinkingDisplay {
  const stored = readKey(KEYS.thinkingDisplay);
  return stored === "minimal" || stored === "full" ? stored : "focused";
}

export const usePreferenceStore = create<PreferenceState>()((set) => ({
  uiFlash: readBoolKey(KEYS.uiFlash, true),
  showContextMeter: readBoolKey(KEYS.showContextMeter, true),
  thinkingDisplay: readThinkingDisplay(),
  replySuggestions: readBoolKey(KEYS.replySuggestions, true),
  setUiFlash: (uiFlash) => {
    writeBoolKey(KEYS.uiFlash, uiFlash);
    set({ uiFlash });
  },
  setShowContextMeter: (showContextMeter) => {
    writeBoolKey(KEYS.showContextMeter, showContextMeter);
    set({ showContextMeter });
  },
  setThinkingDisplay: (thinkingDisplay) => {
    writeKey(KEYS.thinkingDisplay, thinkingDisplay);
    set({ thinkingDisplay });
  },
  setReplySuggestions: (replySuggestions) => {
    writeBoolKey(KEYS.replySuggestions, replySuggestions);
    set({ replySuggestions });
  },
}));
